#include "ui/settingspanel.h"

#include "platform/playersettings.h"
#include "ui/material/optionrow.h"

#include <QVBoxLayout>

const QString SettingsPanel::notificationText =
    QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)");
const QString SettingsPanel::minimizeText = QStringLiteral("Fenster minimieren anstatt es zu schließen");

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
