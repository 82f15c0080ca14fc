#pragma once

#include "platform/trayservice.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

// The tray over QSystemTrayIcon (a StatusNotifierItem where the desktop watches for one,
// otherwise an XEmbed icon). Away from X11 the icon is put up only once a StatusNotifierWatcher
// is on the session bus: Qt decides once per program whether it speaks to one, and without one
// it falls back to XEmbed, which exists only on X11.
class QtTrayService final : public TrayService {
    Q_OBJECT

public:
    explicit QtTrayService(QObject *parent = nullptr);
    ~QtTrayService() override;

    bool isAvailable() const override { return _available; }
    // Puts the icon up (or, away from X11, as soon as a tray can show it) and from then on
    // follows whether a tray shows it.
    void createIcon(const TrayIconOptions &options) override;
    void createContextMenu(const QList<TrayMenuItem> &items) override;
    void attachContextMenu() override;
    bool popUpContextMenu() override;

    // Where the icon is on the screen; empty while it is not shown.
    QRect iconGeometry() const;
    // Null until a tray can show the icon.
    QSystemTrayIcon *icon() const { return _icon.get(); }
    QMenu *contextMenu() const { return _menu.get(); }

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
