/*
 * Dresses a switch in fixed colours and icons and hands it to bindToSetting(), so no theme value
 * is kept here.
 */
#include "ui/themeswitch.h"

#include "storage/playersettings.h"
#include "ui/material/switch.h"
#include "ui/settingbinding.h"

#include <QVBoxLayout>

namespace {
const QColor thumbOn = QColor::fromRgba(0xFFD60036);
const QColor thumbOff = QColor::fromRgba(0xFF9E9E9E);
const QColor trackOn = QColor::fromRgba(0xFF370617);
const QColor trackOff = QColor::fromRgba(0xFFBDBDBD);
} // namespace

ThemeSwitch::ThemeSwitch(PlayerSettings &prefs, QWidget *parent)
    : QWidget(parent)
    , _switch(new Switch(this))
{
    _switch->setThumbColors(thumbOn, thumbOff);
    _switch->setTrackColors(trackOn, trackOff);
    _switch->setTrackOutlineColors(Qt::transparent, Qt::transparent);
    _switch->setThumbIcons(QStringLiteral("dark_mode"), QStringLiteral("light"));
    _switch->setAccessibleName(QStringLiteral("Dunkles Design"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(_switch);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Only a click writes to the setting; a change from elsewhere moves the switch through
    // setChecked(), which emits no clicked() and so is not written back.
    bindToSetting(*_switch, prefs.darkmode);
}
