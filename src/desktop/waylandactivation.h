#pragma once

#include <QString>

class QWindow;
struct wl_display;
struct wl_event_queue;
struct xdg_activation_v1;

// The Wayland side of a launch: a compositor gives the focus to a window of a program that is
// already running only against the activation token of the launch (xdg-activation). Qt 6.4
// takes that token only from the environment, which a running program cannot safely write while
// other threads read it; so the request goes out here, on Qt's own connection to the compositor.
class WaylandActivation final {
public:
    WaylandActivation() = default;
    ~WaylandActivation();
    WaylandActivation(const WaylandActivation &) = delete;
    WaylandActivation &operator=(const WaylandActivation &) = delete;

    // Asks the compositor to activate the shown window for the launch the token belongs to.
    // False where the compositor offers no xdg-activation or the window has no surface.
    bool activate(QWindow &window, const QString &token);
    // Asks the compositor to activate the shown window without a launch, with a token of the
    // program's own. Qt 6.4 asks only once the program has had input, so before any press a
    // window already on the screen would stay where it is. The compositor decides: it may also
    // just mark the window as wanting attention.
    bool activate(QWindow &window);

private:
    // Finds the compositor's xdg-activation once, in one round trip on a queue of our own, so
    // nothing of Qt's is dispatched from here.
    bool bind(wl_display *display);

    wl_display *_display = nullptr;
    wl_event_queue *_queue = nullptr;
    xdg_activation_v1 *_activation = nullptr;
};
