#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

class CoverPicture;
class DataHandler;
class NotificationHandler;
class Playback;
class PlayerSettings;
class WindowService;

// The one way the program ends, whether the listener chose "Beenden", closed the window for
// good, or the session sent SIGTERM or SIGINT. In this order: the poll stops and the stream is
// released (its sound and reconnects end, the audio player is freed), so nothing new goes out;
// a volume that has not rested yet and what the window still holds back (its last size) go
// into the settings; the window goes; the settings reach the disk; the pictures (the one on air
// included, whose fetch ends) and the toasts are cleared; the event loop ends. A crash or a kill
// during the clean-up loses nothing, and the loop ends also when a step fails.
class Shutdown final : public QObject {
    Q_OBJECT

public:
    using KeepWindowState = std::function<void()>;
    using QuitFunction = std::function<void()>;

    // keepWindowState takes what the window still holds back into the settings; quit ends the
    // event loop, by default QCoreApplication::quit.
    Shutdown(DataHandler &poll, Playback &playback, KeepWindowState keepWindowState, WindowService &window,
             PlayerSettings &prefs, NotificationHandler &notifications, CoverPicture &cover, QuitFunction quit = {},
             QObject *parent = nullptr);

    // Starts the end; a second call while it runs or after it does nothing.
    void start();

private:
    QCoro::Task<> run();

    DataHandler &_poll;
    Playback &_playback;
    KeepWindowState _keepWindowState;
    WindowService &_window;
    PlayerSettings &_prefs;
    NotificationHandler &_notifications;
    CoverPicture &_cover;
    QuitFunction _quit;
    bool _started = false;
};
