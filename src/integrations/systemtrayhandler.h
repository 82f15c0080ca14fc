#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "desktop/trayservice.h"

#include <functional>

class QAction;
class QMenu;
class WindowService;

// The program's icon in the notification area, with the menu "Öffnen", "Verstecken", the
// entries added before the start (such as "Titel merken" and "Schlaftimer") and "Beenden". A click on the icon
// brings the window back; a right click opens the menu.
class SystemTrayHandler final : public QObject {
    Q_OBJECT

public:
    using QuitFunction = std::function<void()>;

    // quit is what "Beenden" does: the program's one way to end.
    // iconFile defaults to app_icon.ico beside the executable.
    SystemTrayHandler(TrayService &tray, WindowService &window, QuitFunction quit, QString iconFile = {},
                      QObject *parent = nullptr);

    // An entry of the tray's menu, before "Beenden", in the order added; before initSystemTray.
    // Each outlives the tray's menu.
    void addAction(QAction *action);
    void addSubmenu(QMenu *menu);
    // Puts up the icon and its menu and starts handling its events. Called once.
    void initSystemTray();

private:
    void _onIconActivated(TrayService::Activation activation);

    TrayService &_tray;
    WindowService &_window;
    QuitFunction _quit;
    QString _iconFile;
    QList<TrayMenuItem> _added;
    bool _initialized = false;
};
