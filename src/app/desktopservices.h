#pragma once

#include "app/platformservices.h"
#include "desktop/qturllauncher.h"
#include "desktop/toastservice.h"
#include "desktop/trayservice.h"
#include "desktop/windowservice.h"
#include "playback/gstaudioplayer.h"

#include <QNetworkAccessManager>

// The platform services of a run on the listener's desktop. Making them holds up the first frame
// by little: GStreamer starts with the first press, the tray icon once the window is up.
class DesktopServices {
public:
    DesktopServices() = default;
    DesktopServices(const DesktopServices &) = delete;
    DesktopServices &operator=(const DesktopServices &) = delete;

    PlatformServices services();
    WindowService &window() { return _window; }

private:
    // First, so that it outlives every object that has requests under way.
    QNetworkAccessManager _network;
    GstAudioPlayer _audioPlayer;
    ToastService _toasts;
    TrayService _tray;
    WindowService _window;
    QtUrlLauncher _urlLauncher;
};
