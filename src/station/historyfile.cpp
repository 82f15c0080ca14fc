#include "station/historyfile.h"

#include "core/logging.h"
#include "storage/regularfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString timeKey = QStringLiteral("time");
const QString titleKey = QStringLiteral("title");
const QString moderatorKey = QStringLiteral("moderator");
} // namespace

HistoryFile::HistoryFile(QString folder, QString name)
    : _folder(std::move(folder))
    , _name(std::move(name))
{
}

QString HistoryFile::path() const
{
    return QDir(_folder).filePath(_name);
}

namespace {
QDateTime parseTime(const QString &text)
{
    const QDateTime seen = QDateTime::fromString(text, Qt::ISODate);
    if (seen.isValid()) {
        return seen;
    }
    // A line from before the file carried offsets, in local time, at a clock reading this zone
    // skips (it was written in another): taken as the clocks showed it before they were put
    // forward, which they did the day before.
    const QDateTime clockReading = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
    if (!clockReading.isValid()) {
        return seen;
    }
    const int offsetBefore = QDateTime(clockReading.date().addDays(-1), clockReading.time()).offsetFromUtc();
    return QDateTime(clockReading.date(), clockReading.time(), Qt::OffsetFromUTC, offsetBefore);
}
} // namespace

QByteArray HistoryFile::line(const PlayedTitle &entry)
{
    // With the offset, so the moment stays the same when the file is read in another zone.
    const QDateTime seen = entry.seen.toOffsetFromUtc(entry.seen.offsetFromUtc());
    const QJsonObject object{
        {timeKey, seen.toString(Qt::ISODate)},
        {titleKey, entry.title},
        {moderatorKey, entry.moderator},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<PlayedTitle> HistoryFile::parse(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const QJsonValue time = object.value(timeKey);
    const QJsonValue title = object.value(titleKey);
    const QJsonValue moderator = object.value(moderatorKey);
    if (!time.isString() || !title.isString() || !moderator.isString() || title.toString().isEmpty()) {
        return std::nullopt;
    }
    const QDateTime seen = parseTime(time.toString());
    if (!seen.isValid()) {
        return std::nullopt;
    }
    return PlayedTitle{seen.toLocalTime(), title.toString(), moderator.toString()};
}

namespace {
// Why `path` could not be opened as a regular file, given the error of the attempt.
QString openFailure(const QString &path, int error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        return QStringLiteral("it is not a regular file");
    }
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

const HistoryFile::Action HistoryFile::reading{"read", "its titles are not shown"};
const HistoryFile::Action HistoryFile::appending{"append to", "titles are kept only while the program runs"};
const HistoryFile::Action HistoryFile::rewriting{"rewrite", "it keeps its older lines for now"};
const HistoryFile::Action HistoryFile::removingLeftovers{"remove the leftovers of an interrupted rewrite of",
                                                         "they stay for now"};

HistoryFile::Contents HistoryFile::read()
{
    return readContents().value_or(Contents{});
}

std::optional<HistoryFile::Contents> HistoryFile::readContents()
{
    Contents contents;
    _lines = 0;
    _size = 0;
    if (!QFileInfo::exists(path())) {
        return contents;
    }
    QFile file;
    if (!RegularFile::open(file, path())) {
        const int error = errno;
        reportFailure(reading, openFailure(path(), error));
        return std::nullopt;
    }
    const qint64 size = file.size();
    QByteArray text;
    if (size > maxReadBytes) {
        // From the first whole line of the end: the byte before it says whether one starts there.
        file.seek(size - maxReadBytes - 1);
        text = file.read(maxReadBytes + 1);
        const qsizetype lineStart = text.indexOf('\n') + 1;
        text = lineStart > 0 ? text.sliced(lineStart) : QByteArray();
        contents.cutOff = true;
    } else {
        // The file can grow while it is read; what is read stays within the bound.
        text = file.read(maxReadBytes);
    }
    if (file.error() != QFileDevice::NoError) {
        reportFailure(reading, file.errorString());
        return std::nullopt;
    }
    for (const QByteArray &line : text.split('\n')) {
        // What follows the last line break is no line.
        if (line.trimmed().isEmpty()) {
            continue;
        }
        ++contents.lines;
        if (std::optional<PlayedTitle> entry = parse(line)) {
            contents.entries.append(std::move(*entry));
        } else {
            ++contents.unreadable;
        }
    }
    _lines = contents.lines;
    _size = size;
    return contents;
}

bool HistoryFile::append(const PlayedTitle &entry)
{
    const ChangeLock lock = lockForChange(appending);
    if (!lock) {
        return false;
    }
    QFile file;
    if (!RegularFile::openToAppend(file, path())) {
        const int error = errno;
        reportFailure(appending, openFailure(path(), error));
        return false;
    }
    QByteArray bytes = line(entry);
    // A file that does not end with a line break (a write that stopped half-way, a file cut
    // off): the new line starts with one, so it is not glued to the broken one.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n") {
        bytes.prepend('\n');
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reportFailure(appending, file.errorString());
        return false;
    }
    ++_lines;
    _size = file.size();
    return true;
}

bool HistoryFile::compact(qsizetype keep)
{
    return rewrite(keep, [](const PlayedTitle &) { return true; });
}

bool HistoryFile::remove(const QString &title)
{
    const QString trimmed = title.trimmed();
    return rewrite(std::numeric_limits<qsizetype>::max(),
                   [&trimmed](const PlayedTitle &entry) { return entry.title.trimmed() != trimmed; });
}

bool HistoryFile::rewrite(qsizetype keep, const std::function<bool(const PlayedTitle &)> &wanted)
{
    const ChangeLock lock = lockForChange(rewriting);
    if (!lock) {
        return false;
    }
    // A file that cannot be read as one is left as it is (and said so by the read).
    const std::optional<Contents> contents = readContents();
    if (!contents) {
        return false;
    }
    // The newest, as many as fit in one read, so the next start reads the whole file.
    QList<QByteArray> lines;
    qint64 kept = 0;
    for (auto entry = contents->entries.crbegin(); entry != contents->entries.crend() && lines.size() < keep; ++entry) {
        if (!wanted(*entry)) {
            continue;
        }
        QByteArray text = line(*entry);
        if (kept + text.size() > maxReadBytes) {
            break;
        }
        kept += text.size();
        lines.append(std::move(text));
    }
    QByteArray bytes;
    bytes.reserve(kept);
    for (auto text = lines.crbegin(); text != lines.crend(); ++text) {
        bytes += *text;
    }
    QSaveFile file(path());
    // A folder that takes no new file (the file itself is writable): rewritten in place, since a
    // file never rewritten grows without end.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        reportFailure(rewriting, file.errorString());
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        reportFailure(rewriting, file.errorString());
        return false;
    }
    _lines = lines.size();
    _size = bytes.size();
    return true;
}

void HistoryFile::removeLeftovers()
{
    // A rewrite's temporary file is named as the history with a dot and six random letters of
    // both cases; a name of one case only, such as a listener's "verlauf.jsonl.backup", is kept.
    static const QRegularExpression leftoverName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(_name) + QStringLiteral("\\.(?=[A-Za-z]*[a-z])(?=[A-Za-z]*[A-Z])[A-Za-z]{6}")));
    const QDir folder(_folder);
    const auto leftovers = [&folder] {
        QStringList names = folder.entryList(QDir::Files | QDir::System | QDir::Hidden);
        names.removeIf([](const QString &name) { return !leftoverName.match(name).hasMatch(); });
        return names;
    };
    if (leftovers().isEmpty()) {
        return;
    }
    // Not waited for: while another player holds the lock, its rewrite may be under way, and
    // these wait for the next start.
    clearLockPlace();
    QLockFile lock(lockPath());
    if (!lock.tryLock(0)) {
        return;
    }
    for (const QString &name : leftovers()) {
        QFile leftover(folder.filePath(name));
        if (!leftover.remove()) {
            reportFailure(removingLeftovers, leftover.errorString());
        }
    }
}

HistoryFile::ChangeLock HistoryFile::lockForChange(const Action &action)
{
    if (!makeFolder(action)) {
        return {};
    }
    clearLockPlace();
    auto lockFile = std::make_unique<QLockFile>(lockPath());
    if (lockFile->tryLock(lockWaitMs)) {
        return {std::move(lockFile), nullptr};
    }
    switch (lockFile->error()) {
    case QLockFile::LockFailedError:
        reportFailure(action, QStringLiteral("another player holds its lock"));
        break;
    case QLockFile::PermissionError:
        // The folder takes no new file, so nothing can replace the history there either: the
        // history itself is the lock.
        return {nullptr, lockHistoryItself(action)};
    default:
        reportFailure(action, QStringLiteral("its lock cannot be taken"));
        break;
    }
    return {};
}

std::unique_ptr<QFile> HistoryFile::lockHistoryItself(const Action &action)
{
    auto history = std::make_unique<QFile>();
    if (!RegularFile::openToAppend(*history, path())) {
        const int error = errno;
        reportFailure(action, openFailure(path(), error));
        return nullptr;
    }
    // Real time, not the program's clock: it bounds a blocking wait for another process's lock.
    const QDeadlineTimer deadline(lockWaitMs);
    while (::flock(history->handle(), LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            reportFailure(action, QStringLiteral("another player holds its lock"));
            return nullptr;
        }
        QThread::msleep(10);
    }
    return history;
}

QString HistoryFile::lockPath() const
{
    return path() + QStringLiteral(".lock");
}

void HistoryFile::clearLockPlace() const
{
    const QByteArray place = QFile::encodeName(lockPath());
    struct stat status { };
    if (::lstat(place.constData(), &status) == 0 && !S_ISREG(status.st_mode)) {
        ::unlink(place.constData());
    }
}

bool HistoryFile::makeFolder(const Action &action)
{
    if (QDir().mkpath(_folder)) {
        return true;
    }
    reportFailure(action, QStringLiteral("its folder cannot be made"));
    return false;
}

void HistoryFile::reportFailure(const Action &action, const QString &reason)
{
    // Once a run for each: a folder that cannot be written stays so, and every new title would
    // say it.
    if (_reported.contains(&action)) {
        return;
    }
    _reported.append(&action);
    qCWarning(lcHistory).noquote() << "Cannot" << action.what << "the history" << path()
                                   << "(" + reason + "):" << action.consequence;
}
