#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>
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
    // An entry that opens this menu (owned elsewhere, and outliving the tray's) instead.
    QMenu *submenu = nullptr;
    // An action of the program's own (owned elsewhere, outliving the tray's menu) instead, with
    // its text, state and checkmark.
    QAction *shared = nullptr;
};

class TrayServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's icon in the desktop's notification area, with its context menu, over
// QSystemTrayIcon (a StatusNotifierItem where the desktop watches for one, otherwise an XEmbed
// icon). Away from X11 the icon is put up only once a StatusNotifierWatcher is on the session
// bus: Qt decides once per program whether it speaks to one, and without one it falls back to
// XEmbed, which exists only on X11. Failures are thrown as TrayServiceError.
class TrayService final : public QObject {
    Q_OBJECT
    // Whether a tray shows the icon, so that the icon can bring a hidden window back. False
    // until the icon is up, and on desktops without a tray (stock GNOME); it follows trays
    // that come and go while the program runs.
    Q_PROPERTY(bool available READ isAvailable NOTIFY availableChanged)

public:
    // How the listener used the icon.
    enum class Activation { Click, ContextClick, DoubleClick, MiddleClick };
    Q_ENUM(Activation)

    explicit TrayService(QObject *parent = nullptr);
    ~TrayService() override;

    bool isAvailable() const { return _available; }
    // Puts the icon up (or, away from X11, as soon as a tray can show it) and from then on
    // follows whether a tray shows it.
    void createIcon(const TrayIconOptions &options);
    void createContextMenu(const QList<TrayMenuItem> &items);
    // Makes the menu created last the icon's context menu.
    void attachContextMenu();
    // False where the desktop lets the program show no menu now (on Wayland, where a menu
    // needs a window of the program on the screen).
    bool popUpContextMenu();

    // Where the icon is on the screen; empty while it is not shown.
    QRect iconGeometry() const;
    // Null until a tray can show the icon.
    QSystemTrayIcon *icon() const { return _icon.get(); }
    QMenu *contextMenu() const { return _menu.get(); }

signals:
    void iconActivated(TrayService::Activation activation);
    void availableChanged(bool available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    // Asks Qt again after the desktop reported that a tray came or went.
    void recheckAvailability();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void followAvailability();
    bool mayPutUpIcon() const;
    void putUpIcon();
    bool popUpBesideWindow();

    // Set once the icon is wanted; it goes up as soon as a tray can show it.
    std::optional<TrayIconOptions> _iconOptions;
    bool _menuAttached = false;
    // On Wayland: whether a window of the program has had a press or a key.
    bool _hadInput = false;
    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    bool _available = false;
};
