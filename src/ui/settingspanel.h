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
