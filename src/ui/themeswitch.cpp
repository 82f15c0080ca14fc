#include "ui/themeswitch.h"

#include "platform/playersettings.h"
#include "ui/material/switch.h"
#include "ui/themenotifier.h"

#include <QVBoxLayout>

namespace {
const QColor thumbOn = QColor::fromRgba(0xFFD60036);
const QColor thumbOff = QColor::fromRgba(0xFF9E9E9E);
const QColor trackOn = QColor::fromRgba(0xFF370617);
const QColor trackOff = QColor::fromRgba(0xFFBDBDBD);
} // namespace

ThemeSwitchState::ThemeSwitchState(ThemeNotifier &themeNotifier, PlayerSettings &prefs, QObject *parent)
    : QObject(parent)
    , _themeNotifier(themeNotifier)
    , _prefs(prefs)
{
    connect(&prefs, &PlayerSettings::darkmodeChanged, this, &ThemeSwitchState::followTheme);
}

void ThemeSwitchState::loadTheme()
{
    isDarkMode = _prefs.darkmode();
}

void ThemeSwitchState::toggleTheme(bool on)
{
    isDarkMode = on;
    _themeNotifier.setMode(on ? ThemeMode::dark : ThemeMode::light);
    // A failed write-back keeps the new theme for this run; the next start uses the old value.
    _storeTheme(on);
}

void ThemeSwitchState::followTheme(bool on)
{
    if (on == isDarkMode) {
        return; // the listener's own flip, already taken in
    }
    isDarkMode = on;
    _themeNotifier.setMode(on ? ThemeMode::dark : ThemeMode::light);
    emit followedTheme(on);
}

void ThemeSwitchState::_storeTheme(bool on)
{
    _prefs.setDarkmode(on);
}

ThemeSwitch::ThemeSwitch(ThemeNotifier &themeNotifier, PlayerSettings &prefs, QWidget *parent)
    : QWidget(parent)
    , _state(themeNotifier, prefs)
    , _switch(new Switch(this))
{
    _state.loadTheme();

    _switch->setThumbColors(thumbOn, thumbOff);
    _switch->setTrackColors(trackOn, trackOff);
    _switch->setTrackOutlineColors(Qt::transparent, Qt::transparent);
    _switch->setThumbIcons(QStringLiteral("dark_mode"), QStringLiteral("light"));
    _switch->setChecked(_state.isDarkMode);
    _switch->setAccessibleName(QStringLiteral("Dunkles Design"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->addWidget(_switch);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(_switch, &Switch::clicked, this, [this](bool on) { _state.toggleTheme(on); });
    connect(&_state, &ThemeSwitchState::followedTheme, _switch, &Switch::setChecked);
}
