#include "ui/discordpanel.h"

#include "integrations/discordhandler.h"
#include "platform/playersettings.h"
#include "status/stationstatus.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"

#include <QVBoxLayout>

DiscordPanel::DiscordPanel(PlayerSettings &prefs, DiscordHandler &discordHandler, const StationStatus &status,
                           QWidget *parent)
    : QWidget(parent)
    , _discordHandler(discordHandler)
    , _status(status)
    , _option(new OptionRow(QStringLiteral("Automatisch mit Discord verbinden")))
    , _reconnectButton(new RaisedButton(QStringLiteral("refresh"), QStringLiteral("Neu mit Discord verbinden")))
{
    _option->setChecked(prefs.discordAutoConnect());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(_option, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(_reconnectButton, 0, Qt::AlignLeft);

    // A failed write-back leaves the option shown; the next start reads what was stored before.
    connect(_option, &OptionRow::clicked, &prefs, &PlayerSettings::setDiscordAutoConnect);
    connect(&prefs, &PlayerSettings::discordAutoConnectChanged, _option, &OptionRow::setChecked);
    connect(_reconnectButton, &RaisedButton::clicked, this, &DiscordPanel::reconnect);
}

void DiscordPanel::reconnect()
{
    // Connecting and publishing log their failures; the window shows none.
    if (_discordHandler.initDiscordHandler()) {
        _discordHandler.updatePresence(_status.text(), _status.aktivermod());
    }
}
