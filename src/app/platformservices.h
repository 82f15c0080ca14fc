#pragma once

#include <QCoreApplication>

#include <functional>

class AudioPlayer;
class Clock;
class QNetworkAccessManager;
class ToastService;
class TrayService;
class UrlLauncher;
class WindowService;

// The platform services a run is built on: main passes the desktop's, tests pass fakes where the
// test is about the program's own logic. They outlive the Application.
struct PlatformServices {
    AudioPlayer &audioPlayer;
    ToastService &toasts;
    TrayService &tray;
    WindowService &window;
    UrlLauncher &urlLauncher;
    // Every timer of the program that waits real time runs on it.
    Clock &clock;
    // The one HTTP client; every object with requests under way goes before it.
    QNetworkAccessManager &network;
    // The run's last step, once the clean-up is done: the event loop's end. Tests watch the end
    // here instead of ending their own loop.
    std::function<void()> endRun = [] { QCoreApplication::quit(); };
};
