#include "desktop/qturllauncher.h"

#include <QDesktopServices>
#include <QStandardPaths>

bool QtUrlLauncher::canLaunch(const QUrl &url) const
{
    const bool webAddress = url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http");
    // Qt hands web addresses to xdg-open; without it nothing could open them.
    return webAddress && !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
}

bool QtUrlLauncher::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
