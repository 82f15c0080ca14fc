#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

class TrayService;
class WindowService;

class TrayAlreadyInitializedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The program's icon in the notification area, with the menu "Öffnen", "Verstecken" and
// "Beenden". A click on the icon brings the window back; a right click opens the menu.
class SystemTrayHandler final : public QObject {
    Q_OBJECT

public:
    using QuitFunction = std::function<void()>;

    static inline const QString title = QStringLiteral("VARNEL-RADIO Player");

    // quit is what "Beenden" does: the program's one way to end.
    // iconFile defaults to app_icon.ico beside the executable.
    SystemTrayHandler(TrayService &tray, WindowService &window, QuitFunction quit, QString iconFile = {},
                      QObject *parent = nullptr);

    // Puts up the icon and its menu and starts handling its events. Once only: a second call
    // throws TrayAlreadyInitializedError and changes nothing.
    void initSystemTray();

private:
    void _onIconEvent(const QString &event);

    TrayService &_tray;
    WindowService &_window;
    QuitFunction _quit;
    QString _iconFile;
    bool _initialized = false;
};
