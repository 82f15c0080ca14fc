#pragma once

#include "desktop/windowservice.h"

#include <QRect>

#include <chrono>

class Clock;
class PlayerSettings;

// What start-up reads from the stored window size: the options for the window service and
// whether the window was left maximised.
struct WindowStartupPlan {
    WindowOptions options;
    bool maximizeAfterShow = false;
};

// The stored size as far as it fits into available, the part of the screen the window opens on
// that windows may use (empty when unknown); the default and the minimum size shrink with a
// smaller screen, and the window's content scrolls.
WindowStartupPlan planWindowStartup(const PlayerSettings &prefs, const QRect &available);

// How the window comes up: shown, or waiting hidden in the tray (--hidden, as the autostart
// entry starts the program) until the listener opens it.
enum class WindowStart { shown, inTray };

// How long a window left maximised shows at its stored size before it is maximised again.
constexpr std::chrono::milliseconds startMaximizeDelay{500};

// Starts the window's ready-to-show step; once shown and focused, the window is maximised
// startMaximizeDelay later on the clock when it was left maximised. A window that starts in
// the tray is made ready, sized and placed, and not shown; left maximised, it opens maximised
// when it is.
void startWindow(WindowService &windowService, const WindowStartupPlan &plan, WindowStart start, Clock &clock);
