#include "ui/settingspanel.h"

#include "platform/playersettings.h"
#include "ui/material/optionrow.h"

#include <QVBoxLayout>

const QString SettingsPanel::notificationText =
    QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)");
const QString SettingsPanel::minimizeText = QStringLiteral("Fenster minimieren anstatt es zu schließen");

SettingsPanelState::SettingsPanelState(PlayerSettings &prefs, SettingsChangedCallback onSettingsChanged, QObject *parent)
    : QObject(parent)
    , _prefs(prefs)
    , _onSettingsChanged(std::move(onSettingsChanged))
{
}

void SettingsPanelState::loadInputValue()
{
    notificationChecked = _prefs.notificationsEnabled();
    minimizeChecked = _prefs.minimizeOnClose();
}

void SettingsPanelState::saveInputValue()
{
    _prefs.setNotificationsEnabled(notificationChecked);
    _prefs.setMinimizeOnClose(minimizeChecked);
    reportSettings();
}

void SettingsPanelState::reportSettings() const
{
    if (_onSettingsChanged) {
        _onSettingsChanged(notificationChecked, minimizeChecked);
    }
}

SettingsPanel::SettingsPanel(PlayerSettings &prefs, SettingsChangedCallback onSettingsChanged, QWidget *parent)
    : QWidget(parent)
    , _state(prefs, std::move(onSettingsChanged))
    , _notificationRow(new OptionRow(notificationText, this))
    , _minimizeRow(new OptionRow(minimizeText, this))
{
    _state.loadInputValue();
    // The stored options are in force from the panel's first frame on.
    _state.reportSettings();

    _notificationRow->setChecked(_state.notificationChecked);
    _minimizeRow->setChecked(_state.minimizeChecked);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(_notificationRow, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(_minimizeRow, 0, Qt::AlignLeft);

    connect(_notificationRow, &OptionRow::clicked, this, [this](bool checked) {
        _state.notificationChecked = checked;
        _state.saveInputValue();
    });
    connect(_minimizeRow, &OptionRow::clicked, this, [this](bool checked) {
        _state.minimizeChecked = checked;
        _state.saveInputValue();
    });
}
