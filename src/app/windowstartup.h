#pragma once

#include "platform/windowservice.h"

class PlayerSettings;

// What start-up reads from the stored window size: the options for the window service and
// whether the window was left maximised.
struct WindowStartupPlan {
    WindowOptions options;
    bool maximizeAfterShow = false;
};

WindowStartupPlan planWindowStartup(const PlayerSettings &prefs);

// Starts the window's ready-to-show step; once shown and focused, the window is maximised
// half a second later when it was left maximised.
void startWindow(WindowService &windowService, const WindowStartupPlan &plan);
