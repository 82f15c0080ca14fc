#include "platform/historyfile.h"

#include "platform/logging.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {
const QString timeKey = QStringLiteral("time");
const QString titleKey = QStringLiteral("title");
const QString moderatorKey = QStringLiteral("moderator");
} // namespace

HistoryFile::HistoryFile(QString folder)
    : _folder(std::move(folder))
{
}

QString HistoryFile::path() const
{
    return QDir(_folder).filePath(fileName);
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

HistoryFile::Contents HistoryFile::read()
{
    Contents contents;
    _lines = 0;
    QFile file(path());
    if (!file.exists()) {
        return contents;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        reportFailure(QStringLiteral("read"), file.errorString());
        return contents;
    }
    const qint64 size = file.size();
    bool cutOff = false;
    if (size > maxReadBytes) {
        // Starts at the first whole line of the end.
        file.seek(size - maxReadBytes);
        file.readLine();
        cutOff = true;
    }
    const QByteArray text = file.readAll();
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
    if (cutOff) {
        ++contents.lines;
    }
    _lines = contents.lines;
    return contents;
}

bool HistoryFile::append(const PlayedTitle &entry)
{
    const std::unique_ptr<QLockFile> lock = lockForChange(QStringLiteral("append to"));
    if (!lock) {
        return false;
    }
    QFile file(path());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) {
        reportFailure(QStringLiteral("append to"), file.errorString());
        return false;
    }
    QByteArray bytes = line(entry);
    // A file that does not end with a line break (a write that stopped half-way, a file cut
    // off): the new line starts with one, so it is not glued to the broken one.
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n") {
        bytes.prepend('\n');
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reportFailure(QStringLiteral("append to"), file.errorString());
        return false;
    }
    ++_lines;
    return true;
}

bool HistoryFile::compact(qsizetype keep)
{
    const std::unique_ptr<QLockFile> lock = lockForChange(QStringLiteral("rewrite"));
    if (!lock) {
        return false;
    }
    QList<PlayedTitle> entries = read().entries;
    if (entries.size() > keep) {
        entries.remove(0, entries.size() - keep);
    }
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly)) {
        reportFailure(QStringLiteral("rewrite"), file.errorString());
        return false;
    }
    QByteArray bytes;
    for (const PlayedTitle &entry : std::as_const(entries)) {
        bytes += line(entry);
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        reportFailure(QStringLiteral("rewrite"), file.errorString());
        return false;
    }
    _lines = entries.size();
    return true;
}

std::unique_ptr<QLockFile> HistoryFile::lockForChange(const QString &what)
{
    if (!makeFolder()) {
        return nullptr;
    }
    auto lock = std::make_unique<QLockFile>(path() + QStringLiteral(".lock"));
    if (lock->tryLock(lockWaitMs)) {
        return lock;
    }
    switch (lock->error()) {
    case QLockFile::LockFailedError:
        reportFailure(what, QStringLiteral("another player holds its lock"));
        break;
    case QLockFile::PermissionError:
        reportFailure(what, QStringLiteral("its lock file cannot be made"));
        break;
    default:
        reportFailure(what, QStringLiteral("its lock cannot be taken"));
        break;
    }
    return nullptr;
}

bool HistoryFile::makeFolder()
{
    if (QDir().mkpath(_folder)) {
        return true;
    }
    reportFailure(QStringLiteral("make the folder of"), QStringLiteral("mkpath failed"));
    return false;
}

void HistoryFile::reportFailure(const QString &what, const QString &reason)
{
    // Once a run: a folder that cannot be written stays so, and every new title would say it.
    if (_failureReported) {
        return;
    }
    _failureReported = true;
    qCWarning(lcHistory).noquote() << "Cannot" << what << "the history" << path() << "(" + reason + "):"
                                   << "titles are kept only while the program runs";
}
