#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

class NotificationHandler;
class PlayerSettings;
class WindowService;

// The one way the program ends, whether the listener chose "Beenden", closed the window for
// good, or the session sent SIGTERM or SIGINT: the window goes, the settings reach the disk,
// the pictures and the toasts are cleared, and then the event loop ends, also when a step fails.
class Shutdown final : public QObject {
    Q_OBJECT

public:
    using QuitFunction = std::function<void()>;

    // quit ends the event loop; by default QCoreApplication::quit.
    Shutdown(WindowService &window, PlayerSettings &prefs, NotificationHandler &notifications,
             QuitFunction quit = {}, QObject *parent = nullptr);

    // Starts the end; a second call while it runs or after it does nothing.
    void start();
    bool started() const { return _started; }

private:
    QCoro::Task<> run();

    WindowService &_window;
    PlayerSettings &_prefs;
    NotificationHandler &_notifications;
    QuitFunction _quit;
    bool _started = false;
};
