#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <csignal>
#include <sys/resource.h>

// The player's settings file as the tests see it: filled before a start, and read as it lies
// on disk. QSettings objects of one process share a file's unwritten values, and a new one
// writes them as it opens, so what is on disk is read from a copy under another name.
namespace SettingsFile {

// Found beside a file of another name: opening a QSettings object on the player's file would
// write the values that wait.
inline QString path()
{
    const QFileInfo neighbour(QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                                        QStringLiteral("settings-file-probe"))
                                  .fileName());
    return neighbour.dir().filePath(QStringLiteral("player.conf"));
}

// Replaces the file's contents; values are written as the player writes them.
inline void replace(const QVariantMap &values)
{
    QFile::remove(path());
    QSettings file(path(), QSettings::NativeFormat);
    file.clear();
    for (auto it = values.begin(); it != values.end(); ++it) {
        file.setValue(it.key(), it.value());
    }
    file.sync();
    QCOMPARE(file.status(), QSettings::NoError);
}

// Every key and value as the file on disk holds it now; values as their text.
inline QVariantMap onDisk()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy.conf"));
    QFile out(copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(file.readAll()) < 0) {
        return {};
    }
    out.close();
    QSettings read(copy, QSettings::NativeFormat);
    QVariantMap values;
    for (const QString &key : read.allKeys()) {
        values.insert(key, read.value(key));
    }
    return values;
}

// The value of one key on disk as text; empty when absent.
inline QString onDisk(const QString &key)
{
    return onDisk().value(key).toString();
}

// The warning the player logs when it cannot write the file.
inline QRegularExpression writeWarning()
{
    return QRegularExpression(
        QStringLiteral("^Could not write the settings to \"%1\"$").arg(QRegularExpression::escape(path())));
}

// While it lives, writing a file fails as on a full disk: a settings file that exists keeps
// its contents. Works for root too, unlike taking away permissions.
class FailingWrites {
public:
    FailingWrites()
    {
        // Writing beyond the limit raises SIGXFSZ, which would end the test; ignored, the write
        // only fails.
        _oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &_oldLimit);
        rlimit none = _oldLimit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FailingWrites()
    {
        setrlimit(RLIMIT_FSIZE, &_oldLimit);
        std::signal(SIGXFSZ, _oldHandler);
    }
    FailingWrites(const FailingWrites &) = delete;
    FailingWrites &operator=(const FailingWrites &) = delete;

private:
    rlimit _oldLimit{};
    void (*_oldHandler)(int) = nullptr;
};

} // namespace SettingsFile
