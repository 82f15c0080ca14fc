#include "desktop/trayservice.h"

#include "core/logging.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QWindow>

namespace {
const QString statusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

bool onWayland()
{
    return QGuiApplication::platformName() == u"wayland";
}

bool watcherOnBus()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface()->isServiceRegistered(statusNotifierWatcher);
}
} // namespace

TrayService::TrayService(QObject *parent)
    : QObject(parent)
{
    if (onWayland()) {
        qApp->installEventFilter(this);
    }
}

TrayService::~TrayService() = default;

void TrayService::createIcon(const TrayIconOptions &options)
{
    // A tray icon without a picture is invisible; say so instead of showing nothing.
    QImageReader reader(options.iconFile);
    if (!reader.canRead()) {
        throw TrayServiceError("Cannot read the icon file " + options.iconFile.toStdString() + ": "
                               + reader.errorString().toStdString());
    }
    _iconOptions = options;
    followAvailability();
}

// On X11 Qt falls back to an XEmbed tray, which it follows by itself; elsewhere an icon without
// a StatusNotifierWatcher would only make Qt warn, and settle for XEmbed for good.
bool TrayService::mayPutUpIcon() const
{
    return _iconOptions && !_icon && (onX11() || watcherOnBus());
}

void TrayService::putUpIcon()
{
    _icon = std::make_unique<QSystemTrayIcon>(QIcon(_iconOptions->iconFile));
    _icon->setToolTip(_iconOptions->toolTip);
    if (_menuAttached) {
        _icon->setContextMenu(_menu.get());
    }
    connect(_icon.get(), &QSystemTrayIcon::activated, this, &TrayService::onActivated);
    _icon->show();
}

// Qt has no signal for the tray's coming and going; these are the events behind its answer.
void TrayService::followAvailability()
{
    // An XEmbed tray: the X platform reports a new owner of the tray selection and the end of
    // the tray's window. Other platforms have no such signal, and connecting would only warn.
    // The native interface is a QObject whose header Qt keeps private.
    auto *native = reinterpret_cast<QObject *>(QGuiApplication::platformNativeInterface());
    if (native && native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen *)), this, SLOT(recheckAvailability()));
    }
    // A StatusNotifierItem host: its watcher comes and goes on the session bus, and tells when
    // a host registers or leaves.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto *watcher =
            new QDBusServiceWatcher(statusNotifierWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayService::recheckAvailability);
        for (const QString &hostSignal :
             {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")}) {
            bus.connect(statusNotifierWatcher, QStringLiteral("/StatusNotifierWatcher"), statusNotifierWatcher,
                        hostSignal, this, SLOT(recheckAvailability()));
        }
    }
    recheckAvailability();
}

void TrayService::recheckAvailability()
{
    if (mayPutUpIcon()) {
        putUpIcon();
    }
    // Only asked once there is an icon: Qt's first answer decides for good whether it speaks to
    // a StatusNotifierWatcher.
    const bool available = _icon && QSystemTrayIcon::isSystemTrayAvailable();
    if (available == _available) {
        return;
    }
    _available = available;
    qCInfo(lcUi) << (available ? "A tray shows the icon" : "No tray shows the icon");
    emit availableChanged(available);
}

void TrayService::createContextMenu(const QList<TrayMenuItem> &items)
{
    auto menu = std::make_unique<QMenu>();
    for (const TrayMenuItem &item : items) {
        if (item.submenu) {
            menu->addMenu(item.submenu);
            continue;
        }
        if (item.shared) {
            menu->addAction(item.shared);
            continue;
        }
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

void TrayService::attachContextMenu()
{
    if (!_iconOptions || !_menu) {
        throw TrayServiceError("There is no tray icon or no menu to attach");
    }
    _menuAttached = true;
    if (_icon) {
        _icon->setContextMenu(_menu.get());
    }
}

bool TrayService::popUpContextMenu()
{
    if (!_menu) {
        return false;
    }
    // Where the desktop opens an attached menu itself on a right click, it is already up.
    if (_menu->isVisible()) {
        return true;
    }
    if (onWayland()) {
        return popUpBesideWindow();
    }
    _menu->popup(QCursor::pos());
    return true;
}

// A tray host that shows no menu of its own (swaybar) asks the program to show it. A Wayland
// client cannot place a window where it likes: Qt makes a menu a real popup only beside a window
// of the program, and only once the program has had a press or a key (the compositor wants that
// input's serial); otherwise the menu becomes a window of its own in the middle of the screen.
bool TrayService::popUpBesideWindow()
{
    if (!_hadInput) {
        return false;
    }
    QWindow *anchor = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::Window && window->isExposed()) {
            anchor = window;
            break;
        }
    }
    if (!anchor) {
        return false;
    }
    _menu->winId();
    _menu->windowHandle()->setTransientParent(anchor);
    // At the window's top right corner, the nearest it can be to a panel's tray.
    _menu->popup(anchor->mapToGlobal(QPoint(anchor->width() - _menu->sizeHint().width(), 0)));
    return true;
}

bool TrayService::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        if (watched->isWindowType()) {
            _hadInput = true;
            qApp->removeEventFilter(this);
        }
        break;
    default:
        break;
    }
    return false;
}

QRect TrayService::iconGeometry() const
{
    return _icon ? _icon->geometry() : QRect();
}

void TrayService::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit iconActivated(Activation::Click);
        break;
    case QSystemTrayIcon::Context:
        emit iconActivated(Activation::ContextClick);
        break;
    case QSystemTrayIcon::DoubleClick:
        emit iconActivated(Activation::DoubleClick);
        break;
    case QSystemTrayIcon::MiddleClick:
        emit iconActivated(Activation::MiddleClick);
        break;
    case QSystemTrayIcon::Unknown:
        break;
    }
}
