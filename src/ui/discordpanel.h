#pragma once

#include <QObject>
#include <QWidget>

class StationStatus;
class DiscordHandler;
class OptionRow;
class RaisedButton;
class PlayerSettings;

// The option to connect the Discord presence at start (the settings' discordAutoConnect, shown
// as it is and set by a click), and a button that connects it at once and publishes the
// current status.
class DiscordPanel final : public QWidget {
    Q_OBJECT

public:
    DiscordPanel(PlayerSettings &prefs, DiscordHandler &discordHandler, const StationStatus &status,
                 QWidget *parent = nullptr);

private:
    void reconnect();

    DiscordHandler &_discordHandler;
    const StationStatus &_status;
    OptionRow *_option;
    RaisedButton *_reconnectButton;
};
