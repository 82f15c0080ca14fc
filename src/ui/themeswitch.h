#pragma once

#include <QWidget>

class PlayerSettings;
class Switch;

// The switch in the window's bottom-right corner with which the listener picks the dark (on)
// or the light (off) theme. It shows the theme in force, also one that follows the desktop's
// preference, and a flip makes it the listener's choice. Its colours are the same in both
// themes.
class ThemeSwitch final : public QWidget {
    Q_OBJECT

public:
    ThemeSwitch(PlayerSettings &prefs, QWidget *parent = nullptr);

    Switch &control() { return *_switch; }

    // Empty space the switch keeps on every side.
    static constexpr int padding = 10;

private:
    Switch *_switch;
};
