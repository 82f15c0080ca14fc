#include "integrations/systemtray.h"

#include "integrations/notificationhandler.h"
#include "platform/detached.h"
#include "platform/trayservice.h"
#include "platform/windowservice.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <exception>

SystemTrayHandler::SystemTrayHandler(TrayService &tray, WindowService &window, QuitFunction quit, QString iconFile,
                                     QObject *parent)
    : QObject(parent)
    , _tray(tray)
    , _window(window)
    , _quit(quit ? std::move(quit) : QuitFunction([] { QCoreApplication::quit(); }))
    , _iconFile(iconFile.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/app_icon.ico")
                                   : std::move(iconFile))
{
}

QCoro::Task<> SystemTrayHandler::initSystemTray(NotificationHandler &notification)
{
    if (_notification) {
        throw TrayAlreadyInitializedError("Field 'notification' has already been initialized.");
    }
    _notification = &notification;

    _tray.createIcon(TrayIconOptions{.iconFile = _iconFile, .toolTip = title});
    _tray.createContextMenu({
        TrayMenuItem{.label = QStringLiteral("Öffnen"), .action = [this] { _window.show(); }},
        TrayMenuItem{.label = QStringLiteral("Verstecken"), .action = [this] { _window.hide(); }},
        TrayMenuItem{.label = QStringLiteral("Beenden"), .action = [this] { startDetached(_beenden()); }},
    });
    _tray.attachContextMenu();
    connect(&_tray, &TrayService::iconEvent, this, &SystemTrayHandler::_onIconEvent);
    co_return;
}

void SystemTrayHandler::_onIconEvent(const QString &event)
{
    if (event == u"click") {
        _window.show();
    } else if (event == u"right-click") {
        _tray.popUpContextMenu();
    }
}

QCoro::Task<> SystemTrayHandler::_beenden()
{
    if (_ending) {
        co_return;
    }
    _ending = true;
    // From here the end is this flow's: closing the last window must not stop the event loop
    // before the clean-up has run.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QuitFunction quit = _quit;
    NotificationHandler *notification = _notification;

    _window.destroy();
    // Every step has a bounded wait (toast service calls time out), and the process ends even
    // when a step fails; the failure still goes to the caller.
    std::exception_ptr failure;
    try {
        co_await notification->deleteAllImages();
        co_await notification->clear();
    } catch (...) {
        failure = std::current_exception();
    }
    quit();
    if (failure) {
        std::rethrow_exception(failure);
    }
}
