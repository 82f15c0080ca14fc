/*
 * Joins a dark-theme switch to the notifier that announces the mode and the store that keeps it.
 * ThemeSwitch loads the stored value into its ThemeSwitchState and shows it; from then on a flip
 * runs through _toggleTheme(), which changes the mode first and stores it second. The state can be
 * reached through the key while the widget lives.
 */
#include "ui/themeSwitch.h"

#include "platform/detached.h"
#include "platform/settingsstore.h"
#include "ui/material/switch.h"
#include "ui/themenotifier.h"

#include <QVBoxLayout>

namespace {
const QColor thumbOn = QColor::fromRgba(0xFFD60036);
const QColor thumbOff = QColor::fromRgba(0xFF9E9E9E);
const QColor trackOn = QColor::fromRgba(0xFF370617);
const QColor trackOff = QColor::fromRgba(0xFFBDBDBD);
} // namespace

ThemeSwitchState::ThemeSwitchState(ThemeNotifier &themeNotifier, SettingsStore &prefs, QObject *parent)
    : QObject(parent)
    , _themeNotifier(themeNotifier)
    , _prefs(prefs)
{
}

void ThemeSwitchState::_loadTheme()
{
    isDarkMode = _prefs.read(Setting::darkmode);
}

void ThemeSwitchState::_toggleTheme(bool on)
{
    isDarkMode = on;
    _themeNotifier.setMode(on ? ThemeMode::dark : ThemeMode::light);
    // A failed write keeps the new theme for this run; the next start uses the old value.
    startDetached(_storeTheme(on));
}

QCoro::Task<> ThemeSwitchState::_storeTheme(bool on)
{
    _prefs.writeBool(Setting::darkmode, on);
    co_return;
}

ThemeSwitch::ThemeSwitch(GlobalKey<ThemeSwitchState> &key, ThemeNotifier &themeNotifier, SettingsStore &prefs,
                         QWidget *parent)
    : QWidget(parent)
    , _key(key)
    , _state(themeNotifier, prefs)
    , _switch(new Switch(this))
{
    _state._loadTheme();
    _key.attach(&_state);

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

    // Connected after setChecked(), so showing the stored value is not taken for a flip and
    // written back.
    connect(_switch, &Switch::toggled, this, [this](bool on) { _state._toggleTheme(on); });
}

ThemeSwitch::~ThemeSwitch()
{
    // The state is a member and dies right after this body, so the key must let go of it first.
    _key.detach(&_state);
}
