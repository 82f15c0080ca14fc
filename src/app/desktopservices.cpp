/*
 * Bundles the services for the application; the network manager goes out by reference, so this
 * object must outlive the bundle's users.
 */
#include "app/desktopservices.h"

#include "core/clock.h"

PlatformServices DesktopServices::services()
{
    return {
        .audioPlayer = _audioPlayer,
        .toasts = _toasts,
        .tray = _tray,
        .window = _window,
        .urlLauncher = _urlLauncher,
        .clock = systemClock(),
        .network = _network,
    };
}
