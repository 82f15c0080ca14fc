/*
 * Shows the stored Discord option and saves each change of it, and connects on request.
 * DiscordUIState reads the option while the panel is being constructed and holds the value from
 * then on; a toggle goes into that state first and from there to the settings store. The button
 * leaves the state alone and works on the handler and the status, both held by reference, so they
 * must outlive the panel.
 */
#include "ui/discordUI.h"

#include "integrations/discordhandler.h"
#include "platform/detached.h"
#include "platform/settingsstore.h"
#include "status/cstring.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"

#include <QVBoxLayout>

DiscordUIState::DiscordUIState(SettingsStore &prefs, QObject *parent)
    : QObject(parent)
    , _prefs(prefs)
{
    _loadInputValue();
}

void DiscordUIState::_loadInputValue()
{
    discordChecked = _prefs.read(Setting::discord);
}

// Nothing in the body suspends, so the write is over when the call returns; an exception from it
// is kept in the task, not thrown at the caller.
QCoro::Task<> DiscordUIState::_saveInputValue()
{
    _prefs.writeBool(Setting::discord, discordChecked);
    co_return;
}

DiscordUI::DiscordUI(SettingsStore &prefs, DiscordHandler &discordHandler, CString &status, QWidget *parent)
    : QWidget(parent)
    , _discordHandler(discordHandler)
    , _status(status)
    , _state(prefs)
    , _option(new OptionRow(QStringLiteral("Automatisch mit Discord verbinden")))
    , _reconnectButton(new RaisedButton(QStringLiteral("refresh"), QStringLiteral("Neu mit Discord verbinden")))
{
    // Set before toggled is connected, so showing the stored choice cannot save it again.
    _option->setChecked(_state.discordChecked);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addSpacing(10);
    column->addWidget(_option, 0, Qt::AlignLeft);
    column->addSpacing(10);
    column->addWidget(_reconnectButton, 0, Qt::AlignLeft);

    connect(_option, &OptionRow::toggled, this, &DiscordUI::onOptionToggled);
    connect(_reconnectButton, &RaisedButton::clicked, this, &DiscordUI::reconnect);
}

void DiscordUI::onOptionToggled(bool checked)
{
    // The save takes its value from the state, so this has to come first.
    _state.discordChecked = checked;
    // A failed write leaves the option shown; the next start reads what was stored before.
    startDetached(_state._saveInputValue());
}

void DiscordUI::reconnect()
{
    // Connecting and publishing report their failures nowhere in the window.
    runDetached([this] {
        _discordHandler.initDiscordHanler();
        _discordHandler.updatePresence(_status);
    });
}
