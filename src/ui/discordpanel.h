#pragma once

#include <QCoroTask>
#include <QObject>
#include <QWidget>

class StationStatus;
class DiscordHandler;
class OptionRow;
class RaisedButton;
class SettingsStore;

// Whether the presence connects by itself at start; the panel's own state.
class DiscordPanelState final : public QObject {
    Q_OBJECT

public:
    explicit DiscordPanelState(SettingsStore &prefs, QObject *parent = nullptr);

    bool discordChecked = true;

    void loadInputValue();
    // Stores the option; fails with SettingsWriteError when it cannot be stored.
    QCoro::Task<> saveInputValue();

private:
    SettingsStore &_prefs;
};

// The option to connect the Discord presence at start, and a button that connects it at once
// and publishes the current status.
class DiscordPanel final : public QWidget {
    Q_OBJECT

public:
    DiscordPanel(SettingsStore &prefs, DiscordHandler &discordHandler, const StationStatus &status,
                 QWidget *parent = nullptr);

    DiscordPanelState &state() { return _state; }

private:
    void onOptionToggled(bool checked);
    void reconnect();

    DiscordHandler &_discordHandler;
    const StationStatus &_status;
    DiscordPanelState _state;
    OptionRow *_option;
    RaisedButton *_reconnectButton;
};
