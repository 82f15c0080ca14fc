#pragma once

#include <QUrl>

// Opens web addresses in the listener's default browser.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;

    // Whether some handler (the default browser) can open the address.
    virtual bool canLaunch(const QUrl &url) const = 0;
    // Opens the address; false when that failed.
    virtual bool launch(const QUrl &url) = 0;
};
