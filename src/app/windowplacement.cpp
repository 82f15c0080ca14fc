#include "app/windowplacement.h"

#include "desktop/trayservice.h"
#include "desktop/windowservice.h"
#include "storage/playersettings.h"

WindowPlacement::WindowPlacement(WindowService &window, TrayService &tray, PlayerSettings &prefs, WindowStart start,
                                 Clock &clock, QObject *parent)
    : QObject(parent)
    , _window(&window)
    , _tray(tray)
    , _prefs(prefs)
    , _sizeRest(clock.timer(Timer::Kind::SingleShot))
{
    startWindow(window, planWindowStartup(prefs, window.availableGeometry()), start, clock);
    connect(_sizeRest.get(), &Timer::timeout, this, &WindowPlacement::storeRestingSize);
    connect(&window, &WindowService::resized, this, &WindowPlacement::onResize);
    connect(&window, &WindowService::minimized, this, &WindowPlacement::onMinimize);
    connect(&window, &WindowService::unmaximized, this, &WindowPlacement::onUnmaximize);
    connect(&window, &WindowService::maximized, this, &WindowPlacement::onMaximize);
    connect(&window, &WindowService::closeRequested, this, &WindowPlacement::onClose);
    connect(&tray, &TrayService::availableChanged, this, &WindowPlacement::onTrayAvailableChanged);
    // The window service asks before it closes only while closing keeps the program running.
    window.setPreventClose(prefs.minimizeOnClose.value());
    connect(&prefs.minimizeOnClose, &BoolSetting::changed, this, [this](bool minimize) {
        if (_window) {
            _window->setPreventClose(minimize);
        }
    });
}

WindowPlacement::~WindowPlacement()
{
    storeRestingSize();
}

void WindowPlacement::settleStartInTray()
{
    onTrayAvailableChanged(_tray.isAvailable());
}

void WindowPlacement::keep()
{
    storeRestingSize();
    if (_window) {
        disconnect(_window, nullptr, this, nullptr);
    }
}

void WindowPlacement::saveSize(double width, double height)
{
    _prefs.width.set(width);
    _prefs.height.set(height);
}

void WindowPlacement::storeCurrentSize()
{
    dropRestingSize();
    if (_window) {
        const QSizeF size = _window->size();
        saveSize(size.width(), size.height());
    }
}

void WindowPlacement::storeRestingSize()
{
    if (const std::optional<QSizeF> size = _restingSize) {
        dropRestingSize();
        saveSize(size->width(), size->height());
    }
}

void WindowPlacement::dropRestingSize()
{
    _sizeRest->stop();
    _restingSize.reset();
}

void WindowPlacement::onResize()
{
    if (!_window) {
        return;
    }
    // A window the listener resizes is a normal one. Taken now: the window may be gone by the
    // time the size is stored.
    _maximized = false;
    _restingSize = _window->size();
    _sizeRest->start(sizeRestTime);
}

void WindowPlacement::onMinimize()
{
    // A maximised window that is minimised comes back maximised: its 0 x 0 stays.
    if (_maximized) {
        dropRestingSize();
        return;
    }
    storeCurrentSize();
}

void WindowPlacement::onUnmaximize()
{
    _maximized = false;
    storeCurrentSize();
}

void WindowPlacement::onMaximize()
{
    // 0 x 0 tells the next start to open maximised; a size still resting is the old one.
    _maximized = true;
    dropRestingSize();
    saveSize(0, 0);
}

void WindowPlacement::onTrayAvailableChanged(bool available)
{
    // Without the tray's icon nothing but a new start would bring a hidden window back.
    if (!available && _window && _window->isHidden()) {
        _window->minimize();
    }
}

void WindowPlacement::onClose()
{
    storeRestingSize();
    if (_prefs.minimizeOnClose.value()) {
        if (_window) {
            _window->setPreventClose(true);
            if (_tray.isAvailable()) {
                _window->hide();
            } else {
                _window->minimize();
            }
        }
        return;
    }
    // The window closes by itself; whoever ends the program clears up behind it.
    emit closedForGood();
}
