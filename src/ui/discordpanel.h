#pragma once

#include <QObject>
#include <QWidget>

class StationStatus;
class DiscordHandler;
class OptionRow;
class RaisedButton;
class PlayerSettings;

// Whether the presence connects by itself at start; the panel's own state.
class DiscordPanelState final : public QObject {
    Q_OBJECT

public:
    explicit DiscordPanelState(PlayerSettings &prefs, QObject *parent = nullptr);

    bool discordChecked = true;

    void loadInputValue();
    void saveInputValue();

private:
    PlayerSettings &_prefs;
};

// The option to connect the Discord presence at start, and a button that connects it at once
// and publishes the current status.
class DiscordPanel final : public QWidget {
    Q_OBJECT

public:
    DiscordPanel(PlayerSettings &prefs, DiscordHandler &discordHandler, const StationStatus &status,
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
