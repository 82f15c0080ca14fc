#pragma once

#include "integrations/discordhandler.h"

#include <QObject>
#include <QWidget>

class StationStatus;
class OptionRow;
class RaisedButton;
class PlayerSettings;
class SnackbarHost;

// The option to connect the Discord presence at start (the settings' discordAutoConnect, shown
// as it is and set by a click), and a button that connects it at once, publishes the current
// status and says in the message area how the connection went.
class DiscordPanel final : public QWidget {
    Q_OBJECT

public:
    static inline const QString connectedText = QStringLiteral("Mit Discord verbunden");
    static inline const QString notRunningText = QStringLiteral("Discord läuft nicht");
    static inline const QString failedText = QStringLiteral("Verbindung mit Discord fehlgeschlagen");

    DiscordPanel(PlayerSettings &prefs, DiscordHandler &discordHandler, const StationStatus &status,
                 SnackbarHost &messages, QWidget *parent = nullptr);

private:
    void reconnect();
    void report(DiscordHandler::Connection connection);

    DiscordHandler &_discordHandler;
    const StationStatus &_status;
    SnackbarHost &_messages;
    // A press waits for the first word on its connection.
    bool _reportPending = false;
    OptionRow *_option;
    RaisedButton *_reconnectButton;
};
