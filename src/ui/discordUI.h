#pragma once

#include <QCoroTask>
#include <QObject>
#include <QWidget>

class CString;
class DiscordHandler;
class OptionRow;
class RaisedButton;
class SettingsStore;

// Whether the presence connects by itself at start; the panel's own state.
class DiscordUIState final : public QObject {
    Q_OBJECT

public:
    explicit DiscordUIState(SettingsStore &prefs, QObject *parent = nullptr);

    bool discordChecked = true;

    void _loadInputValue();
    // Stores the option; fails with SettingsWriteError when it cannot be stored.
    QCoro::Task<> _saveInputValue();

private:
    SettingsStore &_prefs;
};

// The option to connect the Discord presence at start, and a button that connects it at once
// and publishes the current status.
class DiscordUI final : public QWidget {
    Q_OBJECT

public:
    DiscordUI(SettingsStore &prefs, DiscordHandler &discordHandler, CString &status, QWidget *parent = nullptr);

    DiscordUIState &state() { return _state; }

private:
    void onOptionToggled(bool checked);
    void reconnect();

    DiscordHandler &_discordHandler;
    CString &_status;
    DiscordUIState _state;
    OptionRow *_option;
    RaisedButton *_reconnectButton;
};
