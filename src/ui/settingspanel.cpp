#include "ui/settingspanel.h"

#include "platform/playersettings.h"
#include "ui/material/optionrow.h"

#include <QVBoxLayout>

const QString SettingsPanel::notificationText =
    QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)");
const QString SettingsPanel::minimizeText = QStringLiteral("Fenster minimieren anstatt es zu schließen");
const QString StartOptionsPanel::playOnStartText = QStringLiteral("Beim Start abspielen");
const QString StartOptionsPanel::autostartText = QStringLiteral("Mit der Anmeldung starten");

SettingsPanel::SettingsPanel(PlayerSettings &prefs, QWidget *parent)
    : QWidget(parent)
    , _notificationRow(new OptionRow(notificationText, this))
    , _minimizeRow(new OptionRow(minimizeText, this))
{
    _notificationRow->setChecked(prefs.notificationsEnabled());
    _minimizeRow->setChecked(prefs.minimizeOnClose());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(_notificationRow, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(_minimizeRow, 0, Qt::AlignLeft);

    // A flip stores both options, the other one as it stands, so the file holds what the
    // listener saw for each. A failed write-back is logged and leaves them in force for this run.
    connect(_notificationRow, &OptionRow::clicked, &prefs, [&prefs](bool checked) {
        prefs.setNotificationsEnabled(checked);
        prefs.setMinimizeOnClose(prefs.minimizeOnClose());
    });
    connect(_minimizeRow, &OptionRow::clicked, &prefs, [&prefs](bool checked) {
        prefs.setNotificationsEnabled(prefs.notificationsEnabled());
        prefs.setMinimizeOnClose(checked);
    });
    connect(&prefs, &PlayerSettings::notificationsEnabledChanged, _notificationRow, &OptionRow::setChecked);
    connect(&prefs, &PlayerSettings::minimizeOnCloseChanged, _minimizeRow, &OptionRow::setChecked);
}

StartOptionsPanel::StartOptionsPanel(PlayerSettings &prefs, QWidget *parent)
    : QWidget(parent)
    , _playOnStartRow(new OptionRow(playOnStartText, this))
    , _autostartRow(new OptionRow(autostartText, this))
{
    _playOnStartRow->setChecked(prefs.playOnStart());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(0);
    for (OptionRow *row : {_playOnStartRow, _autostartRow}) {
        layout->addSpacing(10);
        layout->addWidget(row, 0, Qt::AlignLeft);
    }

    connect(_playOnStartRow, &OptionRow::clicked, &prefs, &PlayerSettings::setPlayOnStart);
    connect(&prefs, &PlayerSettings::playOnStartChanged, _playOnStartRow, &OptionRow::setChecked);
    connect(_autostartRow, &OptionRow::clicked, this, &StartOptionsPanel::autostartRequested);
}

void StartOptionsPanel::showAutostart(bool enabled)
{
    _autostartRow->setChecked(enabled);
}
