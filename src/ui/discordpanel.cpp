/*
 * Binds the option to its setting and reports in the message area how a connection asked for by
 * the button went. A press starts the handler, publishes the status and marks a report as pending;
 * the handler's connectionChanged signal later brings the outcome to report(). That mark is what
 * ties the two together: it lets one outcome through for a press and is then cleared.
 */
#include "ui/discordpanel.h"

#include "station/stationstatus.h"
#include "storage/playersettings.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/settingbinding.h"

#include <QVBoxLayout>

using namespace std::chrono_literals;

DiscordPanel::DiscordPanel(PlayerSettings &prefs, DiscordHandler &discordHandler, const StationStatus &status,
                           SnackbarHost &messages, QWidget *parent)
    : QWidget(parent)
    , _discordHandler(discordHandler)
    , _status(status)
    , _messages(messages)
    , _option(new OptionRow(QStringLiteral("Automatisch mit Discord verbinden")))
    , _reconnectButton(new RaisedButton(QStringLiteral("refresh"), QStringLiteral("Neu mit Discord verbinden")))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(_option, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(_reconnectButton, 0, Qt::AlignLeft);

    bindToSetting(*_option, prefs.discordAutoConnect);
    connect(_reconnectButton, &RaisedButton::clicked, this, &DiscordPanel::reconnect);
    connect(&discordHandler, &DiscordHandler::connectionChanged, this, &DiscordPanel::report);
}

void DiscordPanel::reconnect()
{
    // The reason a start failed is logged; the listener learns that it did.
    if (!_discordHandler.initDiscordHandler()) {
        // This failure is the answer to the press, so a report still pending from an earlier press
        // must not add a second message.
        _reportPending = false;
        _messages.show(failedText, 5s);
        return;
    }
    _discordHandler.updatePresence(_status.text(), _status.aktivermod());
    _reportPending = true;
}

void DiscordPanel::report(DiscordHandler::Connection connection)
{
    // The handler also signals changes that no press asked for; those stay silent.
    if (!_reportPending) {
        return;
    }
    switch (connection) {
    case DiscordHandler::Connection::Connected:
        _messages.show(connectedText, 5s);
        break;
    case DiscordHandler::Connection::NotRunning:
        _messages.show(notRunningText, 5s);
        break;
    case DiscordHandler::Connection::Refused:
        _messages.show(failedText, 5s);
        break;
    case DiscordHandler::Connection::NotStarted:
    case DiscordHandler::Connection::Connecting:
        // Returns past the reset below: these states are no outcome yet, so after Connecting the
        // press still waits for Connected, NotRunning or Refused.
        return;
    }
    // A later change, such as Discord being closed, brings no message until the next press.
    _reportPending = false;
}
