#pragma once

#include "platform/urllauncher.h"

// The URL launcher over QDesktopServices (xdg-open or the desktop portal on Linux).
class QtUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override;
    bool launch(const QUrl &url) override;
};
