#include "integrations/systemtrayhandler.h"

#include "core/displayname.h"
#include "desktop/trayservice.h"
#include "desktop/windowservice.h"

#include <QCoreApplication>

SystemTrayHandler::SystemTrayHandler(TrayService &tray, WindowService &window, QuitFunction quit, QString iconFile,
                                     QObject *parent)
    : QObject(parent)
    , _tray(tray)
    , _window(window)
    , _quit(std::move(quit))
    , _iconFile(iconFile.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/app_icon.ico")
                                   : std::move(iconFile))
{
}

void SystemTrayHandler::addAction(QAction *action)
{
    _added.append(TrayMenuItem{.shared = action});
}

void SystemTrayHandler::addSubmenu(QMenu *menu)
{
    _added.append(TrayMenuItem{.submenu = menu});
}

void SystemTrayHandler::initSystemTray()
{
    Q_ASSERT_X(!_initialized, "SystemTrayHandler::initSystemTray", "called twice");
    _initialized = true;

    _tray.createIcon(TrayIconOptions{.iconFile = _iconFile, .toolTip = applicationDisplayName});
    QList<TrayMenuItem> items{
        TrayMenuItem{.label = QStringLiteral("Öffnen"), .action = [this] { _window.show(); }},
        TrayMenuItem{.label = QStringLiteral("Verstecken"), .action = [this] { _window.hide(); }},
    };
    items.append(_added);
    items.append(TrayMenuItem{.label = QStringLiteral("Beenden"), .action = [this] { _quit(); }});
    _tray.createContextMenu(items);
    _tray.attachContextMenu();
    connect(&_tray, &TrayService::iconActivated, this, &SystemTrayHandler::_onIconActivated);
}

void SystemTrayHandler::_onIconActivated(TrayService::Activation activation)
{
    switch (activation) {
    case TrayService::Activation::Click:
        _window.show();
        return;
    case TrayService::Activation::ContextClick:
        // Where the desktop lets the program show no menu (on Wayland before any input in the
        // program's window), the window comes to the front instead, and everything the menu
        // offers with it; also when it is on the screen already, so the click always shows
        // something.
        if (!_tray.popUpContextMenu()) {
            _window.raise();
        }
        return;
    case TrayService::Activation::DoubleClick:
    case TrayService::Activation::MiddleClick:
        return;
    }
}
