#include "platform/qttrayservice.h"

#include <QCursor>
#include <QIcon>
#include <QImageReader>

QtTrayService::QtTrayService(QObject *parent)
    : TrayService(parent)
{
}

QtTrayService::~QtTrayService() = default;

void QtTrayService::createIcon(const TrayIconOptions &options)
{
    // A tray icon without a picture is invisible; say so instead of showing nothing.
    QImageReader reader(options.iconFile);
    if (!reader.canRead()) {
        throw TrayServiceError("Cannot read the icon file " + options.iconFile.toStdString() + ": "
                               + reader.errorString().toStdString());
    }
    _icon = std::make_unique<QSystemTrayIcon>(QIcon(options.iconFile));
    _icon->setToolTip(options.toolTip);
    connect(_icon.get(), &QSystemTrayIcon::activated, this, &QtTrayService::onActivated);
    _icon->show();
}

void QtTrayService::createContextMenu(const QList<TrayMenuItem> &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        QAction *action = menu->addAction(item.label);
        action->setEnabled(item.enabled);
        connect(action, &QAction::triggered, this, [run = item.action] {
            if (run) {
                run();
            }
        });
    }
    _menu = std::move(menu);
}

void QtTrayService::attachContextMenu()
{
    if (!_icon || !_menu) {
        throw TrayServiceError("There is no tray icon or no menu to attach");
    }
    _icon->setContextMenu(_menu.get());
}

void QtTrayService::popUpContextMenu()
{
    // Where the desktop opens an attached menu itself on a right click, it is already up.
    if (_menu && !_menu->isVisible()) {
        _menu->popup(QCursor::pos());
    }
}

QRect QtTrayService::iconGeometry() const
{
    return _icon ? _icon->geometry() : QRect();
}

void QtTrayService::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit iconEvent(QStringLiteral("click"));
        break;
    case QSystemTrayIcon::Context:
        emit iconEvent(QStringLiteral("right-click"));
        break;
    case QSystemTrayIcon::DoubleClick:
        emit iconEvent(QStringLiteral("double-click"));
        break;
    case QSystemTrayIcon::MiddleClick:
        emit iconEvent(QStringLiteral("middle-click"));
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
