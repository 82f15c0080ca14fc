#pragma once

#include "platform/trayservice.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include <memory>

// The tray over QSystemTrayIcon (a StatusNotifierItem where the desktop watches for one,
// otherwise an XEmbed icon).
class QtTrayService final : public TrayService {
    Q_OBJECT

public:
    explicit QtTrayService(QObject *parent = nullptr);
    ~QtTrayService() override;

    bool isAvailable() const override { return _available; }
    // Puts the icon up and from then on follows whether a tray shows it.
    void createIcon(const TrayIconOptions &options) override;
    void createContextMenu(const QList<TrayMenuItem> &items) override;
    void attachContextMenu() override;
    void popUpContextMenu() override;

    // Where the icon is on the screen; empty while it is not shown.
    QRect iconGeometry() const;
    QSystemTrayIcon *icon() const { return _icon.get(); }
    QMenu *contextMenu() const { return _menu.get(); }

private slots:
    // Asks Qt again after the desktop reported that a tray came or went.
    void recheckAvailability();

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void followAvailability();

    std::unique_ptr<QMenu> _menu;
    std::unique_ptr<QSystemTrayIcon> _icon;
    bool _available = false;
};
