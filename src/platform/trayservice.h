#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

struct TrayIconOptions {
    QString iconFile;
    QString toolTip;
};

// A plain text entry of the icon's context menu.
struct TrayMenuItem {
    QString label;
    bool enabled = true;
    std::function<void()> action;
};

class TrayServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's icon in the desktop's notification area, with its context menu. Failures
// are thrown as TrayServiceError.
class TrayService : public QObject {
    Q_OBJECT
    // Whether a tray shows the icon, so that the icon can bring a hidden window back. False
    // until the icon is up, and on desktops without a tray (stock GNOME); it follows trays
    // that come and go while the program runs.
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)

public:
    // How the listener used the icon.
    enum class Activation { Click, ContextClick, DoubleClick, MiddleClick };
    Q_ENUM(Activation)

    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    virtual void createIcon(const TrayIconOptions &options) = 0;
    virtual void createContextMenu(const QList<TrayMenuItem> &items) = 0;
    // Makes the menu created last the icon's context menu.
    virtual void attachContextMenu() = 0;
    // False where the desktop lets the program show no menu now (on Wayland, where a menu
    // needs a window of the program on the screen).
    virtual bool popUpContextMenu() = 0;

signals:
    void iconActivated(TrayService::Activation activation);
    void availableChanged(bool available);
};
