#include "desktop/windowservice.h"

#include "desktop/x11startupnotification.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <QWindowStateChangeEvent>

namespace {
// A Wayland client cannot see the desktop's panels: Qt reports the whole screen as free. Room is
// kept for a bar along the top and a dock or panel along the bottom, as common desktops have.
constexpr QMargins unseenPanels{0, 32, 0, 48};

// To a screen reader the program's window is a window (a frame), named by its title, not a
// mere part of one.
QAccessibleInterface *mainWindowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(MainWindow::staticMetaObject.className()) && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    }
    return nullptr;
}
} // namespace

WindowService::WindowService(QObject *parent)
    : QObject(parent)
    , _window(new MainWindow(*this))
{
}

WindowService::~WindowService()
{
    delete _window;
}

void WindowService::readyToShow(const WindowOptions &options, std::function<void()> afterShow)
{
    // The native window is made on the next turn of the event loop, like a window service
    // that reports "ready to show" asynchronously.
    QTimer::singleShot(0, this, [this, options, afterShow = std::move(afterShow)] {
        if (!_window) {
            return;
        }
        _window->winId();
        _window->setWindowState(Qt::WindowNoState);
        _window->setMinimumSize(options.minimumSize);
        QRect geometry(QPoint(0, 0), options.size);
        const QRect available = availableGeometry();
        if (options.centred && !available.isEmpty()) {
            QRect framed = geometry.marginsAdded(options.frameAllowance);
            framed.moveCenter(available.center());
            geometry = framed.marginsRemoved(options.frameAllowance);
        }
        _window->setGeometry(geometry);
        // Qt's X11 window ends a minimised or maximised state whenever it is given a geometry,
        // and showing gives it the widget's when the two differ. Given now, a state set before
        // the window is first shown (iconic, at a start in the background) reaches the desktop.
        _window->windowHandle()->setGeometry(_window->geometry());
        QPalette palette = _window->palette();
        palette.setColor(QPalette::Window, options.background);
        _window->setPalette(palette);
        afterShow();
    });
}

void WindowService::setContent(QWidget *content)
{
    if (!_window) {
        return;
    }
    delete _window->layout();
    auto *layout = new QVBoxLayout(_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
    // The window's focus goes to its content, which handles the keys no control takes.
    _window->setFocusProxy(content);
    // The content names the window: title bar, task list and screen readers show that name.
    _window->setWindowTitle(content->windowTitle());
}

void WindowService::show()
{
    if (!_window) {
        return;
    }
    if (_window->isMinimized()) {
        _window->setWindowState(_window->windowState() & ~Qt::WindowMinimized);
    }
    _window->show();
    _window->raise();
    _window->activateWindow();
}

void WindowService::focus()
{
    if (_window) {
        _window->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void WindowService::raise()
{
    if (!_window) {
        return;
    }
    show();
    focus();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        _waylandActivation.activate(*_window->windowHandle());
    }
}

void WindowService::activate(const LaunchActivation &launch)
{
    if (!_window) {
        return;
    }
    // Each desktop reads its own id; one that has only the other's takes that (both name the
    // same launch).
    const QString startupId = launch.startupId.isEmpty() ? launch.token : launch.startupId;
    const QString token = launch.token.isEmpty() ? launch.startupId : launch.token;
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    _window->winId();
    QWindow *handle = _window->windowHandle();
    if (x11 && !startupId.isEmpty()) {
        X11StartupNotification::announce(*handle, startupId);
    }
    show();
    focus();
    if (x11 && !startupId.isEmpty()) {
        X11StartupNotification::complete(*handle, startupId);
    } else if (wayland && !token.isEmpty()) {
        _waylandActivation.activate(*handle, token);
    }
}

void WindowService::maximize()
{
    if (_window) {
        _window->showMaximized();
    }
}

void WindowService::maximizeWhenShown()
{
    if (_window) {
        _window->setWindowState(_window->windowState() | Qt::WindowMaximized);
    }
}

void WindowService::minimize()
{
    if (_window) {
        _window->showMinimized();
    }
}

bool WindowService::isHidden() const
{
    return _window && _window->isHidden();
}

bool WindowService::isActive() const
{
    return _window && QApplication::activeWindow() != nullptr;
}

void WindowService::hide()
{
    if (_window) {
        _window->hide();
    }
}

void WindowService::destroy()
{
    if (!_window) {
        return;
    }
    _window->setPreventClose(false);
    _window->close();
    _window->deleteLater();
}

QSizeF WindowService::size() const
{
    return _window ? QSizeF(_window->size()) : QSizeF();
}

void WindowService::setPreventClose(bool preventClose)
{
    if (_window) {
        _window->setPreventClose(preventClose);
    }
}

QRect WindowService::availableGeometry() const
{
    const QScreen *screen = _window && _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return {};
    }
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return screen->availableGeometry().marginsRemoved(unseenPanels);
    }
    return screen->availableGeometry();
}

QWidget *WindowService::window() const
{
    return _window;
}

MainWindow::MainWindow(WindowService &service)
    : _service(service)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(mainWindowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setAutoFillBackground(true);
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    const Qt::WindowStates now = windowState();
    if (now.testFlag(Qt::WindowMinimized) && !before.testFlag(Qt::WindowMinimized)) {
        emit _service.minimized();
    } else if (before.testFlag(Qt::WindowMinimized)) {
        // Back from the task list, or a state the window manager passes through while it
        // iconifies the window (openbox drops the maximised state meanwhile): the listener has
        // neither maximised nor restored anything.
        return;
    } else if (now.testFlag(Qt::WindowMaximized) && !before.testFlag(Qt::WindowMaximized)) {
        emit _service.maximized();
    } else if (!now.testFlag(Qt::WindowMaximized) && before.testFlag(Qt::WindowMaximized)) {
        emit _service.unmaximized();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A maximised or minimised window has no size of its own to remember; those states are
    // reported by their own events.
    if (isVisible() && windowState() == Qt::WindowNoState) {
        emit _service.resized();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (_preventClose) {
        event->ignore();
    } else {
        event->accept();
    }
    emit _service.closeRequested();
}
