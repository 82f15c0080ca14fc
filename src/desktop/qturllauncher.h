#pragma once

#include "desktop/urllauncher.h"

// The URL launcher over QDesktopServices, which hands web addresses to xdg-open (Qt asks the
// desktop portal only inside a Flatpak or Snap sandbox, where the player does not run).
class QtUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override;
    bool launch(const QUrl &url) override;
};
