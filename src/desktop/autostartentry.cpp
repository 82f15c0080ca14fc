#include "desktop/autostartentry.h"

#include "core/logging.h"
#include "storage/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {
// A hand-made entry larger than this is none of ours, and is not read whole.
constexpr qint64 largestEntry = 64 * 1024;

QString configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString autostartFolder()
{
    return configFolder() + QStringLiteral("/autostart");
}

bool hasControlCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A value of the kind "string": the backslash is escaped, and so are the characters that would
// end the line or be trimmed.
QString escapedString(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'\\') {
            escaped += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            escaped += QStringLiteral("\\n");
        } else if (c == u'\t') {
            escaped += QStringLiteral("\\t");
        } else if (c == u'\r') {
            escaped += QStringLiteral("\\r");
        } else {
            escaped += c;
        }
    }
    if (escaped.startsWith(u' ')) {
        escaped.replace(0, 1, QStringLiteral("\\s"));
    }
    return escaped;
}

QString unescapedString(const QString &value)
{
    QString plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            plain += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's') {
            plain += u' ';
        } else if (next == u'n') {
            plain += u'\n';
        } else if (next == u't') {
            plain += u'\t';
        } else if (next == u'r') {
            plain += u'\r';
        } else if (next == u'\\') {
            plain += u'\\';
        } else {
            plain += u'\\';
            plain += next;
        }
    }
    return plain;
}

// One argument of an Exec line, before the line's string escaping: quoted where it holds a
// character a launcher would read otherwise, and a percent sign doubled, since a single one
// starts a field code.
QString execArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    const bool quote = argument.isEmpty()
        || std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    QString written;
    for (const QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\')) {
            written += u'\\';
        }
        written += c;
        if (c == u'%') {
            written += u'%';
        }
    }
    return quote ? u'"' + written + u'"' : written;
}

// The program an Exec line starts: its first argument, unquoted.
QString execProgram(const QString &exec)
{
    QString program;
    qsizetype i = 0;
    while (i < exec.size() && exec[i].isSpace()) {
        ++i;
    }
    if (i < exec.size() && exec[i] == u'"') {
        for (++i; i < exec.size() && exec[i] != u'"'; ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1])) {
                ++i;
            }
            program += exec[i];
        }
    } else {
        for (; i < exec.size() && !exec[i].isSpace(); ++i) {
            program += exec[i];
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}
} // namespace

AutostartEntry::AutostartEntry(AutostartProgram program, QObject *parent)
    : QObject(parent)
    , _program(std::move(program))
{
    connect(&_watcher, &QFileSystemWatcher::directoryChanged, this, &AutostartEntry::reread);
    connect(&_watcher, &QFileSystemWatcher::fileChanged, this, &AutostartEntry::reread);
    _enabled = readFile();
    watch();
}

QString AutostartEntry::filePath() const
{
    return autostartFolder() + u'/' + _program.applicationId + QStringLiteral(".desktop");
}

bool AutostartEntry::setEnabled(bool enabled)
{
    const bool done = enabled ? write() : remove();
    reread();
    return done;
}

QByteArray AutostartEntry::text() const
{
    // The installed program is started as the packaged entry starts it, by its name; a build
    // that is not installed by where it is.
    const bool installed = !QStandardPaths::findExecutable(_program.command).isEmpty();
    const QString program = installed ? _program.command : _program.executable;
    if (program.isEmpty() || hasControlCharacters(program)) {
        return {};
    }
    const QString exec = execArgument(program) + u' ' + hiddenOption;
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=%1\n"
                                         "Exec=%2\n"
                                         "TryExec=%3\n"
                                         "Icon=%4\n"
                                         "Terminal=false\n")
                              .arg(escapedString(_program.displayName), escapedString(exec), escapedString(program),
                                   escapedString(_program.applicationId));
    return entry.toUtf8();
}

void AutostartEntry::reread()
{
    watch();
    const bool enabled = readFile();
    if (enabled == _enabled) {
        return;
    }
    _enabled = enabled;
    emit enabledChanged(enabled);
}

// The folder that tells of the file's coming and going, or the one above it while it is not
// there yet, and the file itself for changes made in place.
void AutostartEntry::watch()
{
    QStringList wanted;
    if (QFileInfo(autostartFolder()).isDir()) {
        wanted.append(autostartFolder());
    } else if (QFileInfo(configFolder()).isDir()) {
        wanted.append(configFolder());
    }
    if (QFileInfo(filePath()).isFile()) {
        wanted.append(filePath());
    }
    QStringList unwanted = _watcher.directories() + _watcher.files();
    for (const QString &path : std::as_const(wanted)) {
        if (!unwanted.removeOne(path)) {
            _watcher.addPath(path);
        }
    }
    if (!unwanted.isEmpty()) {
        _watcher.removePaths(unwanted);
    }
}

bool AutostartEntry::write()
{
    const QByteArray entry = text();
    if (entry.isEmpty()) {
        qCWarning(lcSettings) << "Cannot name" << _program.executable << "in an autostart entry";
        return false;
    }
    if (!QDir().mkpath(autostartFolder())) {
        qCWarning(lcSettings) << "Could not make the autostart folder" << autostartFolder();
        return false;
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        qCWarning(lcSettings) << "Could not write the autostart entry" << filePath() << file.errorString();
        return false;
    }
    return true;
}

bool AutostartEntry::remove()
{
    // Only an entry that starts this program goes; anything else under the name is left alone.
    if (!readFile()) {
        return true;
    }
    QFile file(filePath());
    if (!file.remove()) {
        qCWarning(lcSettings) << "Could not remove the autostart entry" << filePath() << file.errorString();
        return false;
    }
    return true;
}

bool AutostartEntry::readFile() const
{
    const std::optional<QByteArray> content = RegularFile::read(filePath(), largestEntry);
    if (!content) {
        return false;
    }
    bool inMainGroup = false;
    QString type;
    QString exec;
    bool switchedOff = false;
    for (const QByteArray &rawLine : content->split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = unescapedString(line.mid(equals + 1).trimmed());
        if (key == QLatin1String("Type")) {
            type = value;
        } else if (key == QLatin1String("Exec")) {
            exec = value;
        } else if (key == QLatin1String("Hidden")) {
            switchedOff = switchedOff || value == QLatin1String("true");
        } else if (key == QLatin1String("X-GNOME-Autostart-enabled")) {
            // GNOME's own switch for an entry it keeps.
            switchedOff = switchedOff || value == QLatin1String("false");
        }
    }
    const QString program = execProgram(exec);
    const bool ours = program == _program.command || QFileInfo(program).fileName() == _program.command
        || (!_program.executable.isEmpty() && program == _program.executable);
    return type == QLatin1String("Application") && ours && !switchedOff;
}
