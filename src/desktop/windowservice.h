#pragma once

#include "desktop/waylandactivation.h"

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>

class MainWindow;

struct WindowOptions {
    QSize size;
    QSize minimumSize;
    QColor background;
    // Centred with the room kept for the frame the desktop draws (title bar, borders), which
    // is not known before the window is shown.
    bool centred = true;
    QMargins frameAllowance;
};

// What a start of the program brought from the desktop's launcher, for the window that answers
// it to take the focus with and to end the launch's feedback (the busy cursor).
struct LaunchActivation {
    // X11: the startup notification's id (DESKTOP_STARTUP_ID).
    QString startupId;
    // Wayland: the xdg-activation token (XDG_ACTIVATION_TOKEN).
    QString token;
};

// The program's one main window as a desktop service: showing, hiding, its size, its close
// behaviour, and the window events the shell reacts to; over a top-level QWidget.
class WindowService final : public QObject {
    Q_OBJECT

public:
    explicit WindowService(QObject *parent = nullptr);
    ~WindowService() override;

    // Applies the options once the native window exists, then calls afterShow.
    void readyToShow(const WindowOptions &options, std::function<void()> afterShow);
    // Puts the content into the window, which takes the content's windowTitle as its name.
    void setContent(QWidget *content);

    // Shows the window, restoring it when minimised, and makes it the active one.
    void show();
    void focus();
    // Brings the shown window to the front with the focus, also on Wayland before the program
    // has had any input, where the compositor may only mark it as wanting attention.
    void raise();
    // Shows and focuses the window for a launch: the desktop lets it come to the front for the
    // launch's token and ends the launch's feedback.
    void activate(const LaunchActivation &launch);
    void maximize();
    // A window not shown yet opens maximised when it is shown.
    void maximizeWhenShown();
    // Iconifies the window: it stays in the desktop's task list, from where it comes back.
    void minimize();
    void hide();
    // Hidden: neither shown nor iconified, so only the program can bring it back.
    bool isHidden() const;
    // The window, or a window of the program's over it (such as the history), has the focus.
    bool isActive() const;
    void destroy();
    QSizeF size() const;
    // What the screen the window opens on leaves to windows (without panels and docks), in
    // the desktop's logical pixels; empty when there is no screen. On Wayland, where panels
    // are not told to the program, room is kept for the usual ones.
    QRect availableGeometry() const;
    // While set, a close request leaves the window open and is only reported.
    void setPreventClose(bool preventClose);

    QWidget *window() const;

signals:
    // Reported while the listener changes the size of a normal (not maximised) window.
    void resized();
    void minimized();
    void maximized();
    void unmaximized();
    void closeRequested();

private:
    QPointer<MainWindow> _window;
    WaylandActivation _waylandActivation;
};

// The top-level window itself; it turns Qt's events into the service's signals.
class MainWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(WindowService &service);

    void setPreventClose(bool preventClose) { _preventClose = preventClose; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    WindowService &_service;
    bool _preventClose = false;
};
