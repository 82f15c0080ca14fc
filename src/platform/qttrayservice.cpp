#include "platform/qttrayservice.h"

#include "platform/logging.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>

namespace {
const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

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
    followAvailability();
}

// Qt has no signal for the tray's coming and going; these are the events behind its answer.
void QtTrayService::followAvailability()
{
    // An XEmbed tray: the X platform reports a new owner of the tray selection and the end of
    // the tray's window. Other platforms have no such signal, and connecting would only warn.
    // The native interface is a QObject whose header Qt keeps private.
    auto *native = reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this, SLOT(recheckAvailability()));
    }
    // A StatusNotifierItem host: its watcher comes and goes on the session bus, and tells when
    // a host registers or leaves.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto *watcher = new QDBusServiceWatcher(statusNotifierWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &QtTrayService::recheckAvailability);
        for (const QString &hostSignal :
             {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")}) {
            bus.connect(statusNotifierWatcher, QStringLiteral("/StatusNotifierWatcher"), statusNotifierWatcher, hostSignal,
                        this, SLOT(recheckAvailability()));
        }
    }
    recheckAvailability();
}

void QtTrayService::recheckAvailability()
{
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    if (available == _available) {
        return;
    }
    _available = available;
    qCInfo(lcUi) << (available ? "A tray shows the icon" : "No tray shows the icon");
    emit availableChanged(available);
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
