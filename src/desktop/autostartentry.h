#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// The program as an autostart entry names it.
struct AutostartProgram {
    // Names the entry's file and its icon.
    QString applicationId;
    // The entry's Name.
    QString displayName;
    // The installed program's name on PATH, as the packaged desktop entry starts it.
    QString command;
    // The running executable: started by its path where the program is not installed.
    QString executable;
};

// The program's entry in the desktop's autostart folder
// ($XDG_CONFIG_HOME/autostart/<application id>.desktop), with which the session starts the
// program at login, hidden in the tray. The file is the one record of that choice: it is read
// at start and again whenever the folder or the file changes, so an entry removed or switched
// off by hand (Hidden=true) shows as off.
class AutostartEntry final : public QObject {
    Q_OBJECT
    // Whether the file is there, starts this program and is not switched off.
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY enabledChanged)

public:
    explicit AutostartEntry(AutostartProgram program, QObject *parent = nullptr);

    bool isEnabled() const { return _enabled; }
    // Writes the entry (atomically) or removes it. False when that failed, which is logged;
    // isEnabled then still tells what the file says.
    bool setEnabled(bool enabled);

    QString filePath() const;
    // The entry's text for this program; empty when its command cannot be written into one
    // (a path with control characters).
    QByteArray text() const;

    // The option that the entry adds to the command line.
    static inline const QString hiddenOption = QStringLiteral("--hidden");

signals:
    void enabledChanged(bool enabled);

private:
    void reread();
    void watch();
    bool write();
    bool remove();
    // Whether the file at filePath() is an entry that starts this program and is not switched
    // off.
    bool readFile() const;

    const AutostartProgram _program;
    QFileSystemWatcher _watcher;
    bool _enabled = false;
};
