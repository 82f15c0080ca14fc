#pragma once

#include <QWidget>

class OptionRow;
class PlayerSettings;

// The panel under the window's two columns with the options for toasts and for closing. It
// shows the two settings as they are and changes them when the listener flips an option.
class SettingsPanel final : public QWidget {
    Q_OBJECT

public:
    SettingsPanel(PlayerSettings &prefs, QWidget *parent = nullptr);

    OptionRow &notificationRow() { return *_notificationRow; }
    OptionRow &minimizeRow() { return *_minimizeRow; }

    static const QString notificationText;
    static const QString minimizeText;

private:
    OptionRow *_notificationRow;
    OptionRow *_minimizeRow;
};

// The options for a player that runs all day, in the same look as the settings panel's:
// playing at start, and starting with the login. The window has room for them under its left
// column. Playing at start is a setting; the autostart entry is not: the panel asks for it and
// shows what it is told.
class StartOptionsPanel final : public QWidget {
    Q_OBJECT

public:
    StartOptionsPanel(PlayerSettings &prefs, QWidget *parent = nullptr);

    OptionRow &playOnStartRow() { return *_playOnStartRow; }
    OptionRow &autostartRow() { return *_autostartRow; }

    // Whether the program starts with the login, as the desktop's autostart folder says.
    void showAutostart(bool enabled);

    static const QString playOnStartText;
    static const QString autostartText;

signals:
    // The listener flipped "Mit der Anmeldung starten"; the row shows the outcome once told.
    void autostartRequested(bool enabled);

private:
    OptionRow *_playOnStartRow;
    OptionRow *_autostartRow;
};
