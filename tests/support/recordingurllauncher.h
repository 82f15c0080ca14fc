#pragma once

#include "desktop/urllauncher.h"

#include <QList>
#include <QUrl>

// Opening web addresses would start a browser; this launcher records what it was asked.
class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool canLaunch(const QUrl &url) const override
    {
        asked.append(url);
        return launchable;
    }
    bool launch(const QUrl &url) override
    {
        launched.append(url);
        return true;
    }

    bool launchable = true;
    mutable QList<QUrl> asked;
    QList<QUrl> launched;
};
