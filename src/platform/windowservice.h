#pragma once

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QWidget;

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
// behaviour, and the window events the shell reacts to.
class WindowService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Applies the options once the native window exists, then calls afterShow.
    virtual void readyToShow(const WindowOptions &options, std::function<void()> afterShow) = 0;
    // Puts the content into the window, which takes the content's windowTitle as its name.
    virtual void setContent(QWidget *content) = 0;

    // Shows the window, restoring it when minimised, and makes it the active one.
    virtual void show() = 0;
    virtual void focus() = 0;
    // Shows and focuses the window for a launch: the desktop lets it come to the front for the
    // launch's token and ends the launch's feedback.
    virtual void activate(const LaunchActivation &launch) = 0;
    virtual void maximize() = 0;
    // Iconifies the window: it stays in the desktop's task list, from where it comes back.
    virtual void minimize() = 0;
    virtual void hide() = 0;
    // Hidden: neither shown nor iconified, so only the program can bring it back.
    virtual bool isHidden() const = 0;
    virtual void destroy() = 0;
    virtual QSizeF size() const = 0;
    // What the screen the window opens on leaves to windows (without panels and docks), in
    // the desktop's logical pixels; empty when there is no screen.
    virtual QRect availableGeometry() const = 0;
    // While set, a close request leaves the window open and is only reported.
    virtual void setPreventClose(bool preventClose) = 0;

signals:
    // Reported while the listener changes the size of a normal (not maximised) window.
    void resized();
    void minimized();
    void maximized();
    void unmaximized();
    void closeRequested();
};
