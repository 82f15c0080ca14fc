#pragma once

#include <QObject>
#include <QWidget>

class PlayerSettings;
class Switch;
class ThemeNotifier;

// The position of the theme switch; on is the dark theme.
class ThemeSwitchState final : public QObject {
    Q_OBJECT

public:
    ThemeSwitchState(ThemeNotifier &themeNotifier, PlayerSettings &prefs, QObject *parent = nullptr);

    bool isDarkMode = false;

    // Takes the position from the theme in force ("darkmode": the listener's choice, else the
    // desktop's preference, else on).
    void loadTheme();
    // The listener flipped the switch: the window follows at once, the position is stored.
    void toggleTheme(bool on);

signals:
    // The theme in force changed without the switch (the desktop's preference, followed until
    // the listener chooses): the position and the window have followed it.
    void followedTheme(bool on);

private:
    void followTheme(bool on);

    void _storeTheme(bool on);

    ThemeNotifier &_themeNotifier;
    PlayerSettings &_prefs;
};

// The switch in the window's bottom-right corner with which the listener picks the dark (on)
// or the light (off) theme. Its colours are the same in both themes.
class ThemeSwitch final : public QWidget {
    Q_OBJECT

public:
    ThemeSwitch(ThemeNotifier &themeNotifier, PlayerSettings &prefs, QWidget *parent = nullptr);

    ThemeSwitchState &state() { return _state; }
    Switch &control() { return *_switch; }

    // Empty space the switch keeps on every side.
    static constexpr int padding = 10;

private:
    ThemeSwitchState _state;
    Switch *_switch;
};
