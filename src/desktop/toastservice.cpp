#include "desktop/toastservice.h"

#include "core/displayname.h"
#include "core/logging.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <utility>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

ToastService::ToastService(const QDBusConnection &connection, std::chrono::milliseconds callTimeout, QObject *parent)
    : QObject(parent)
    , _connection(connection)
    , _callTimeout(callTimeout)
{
    // A server that comes after one was missed is tried with the next toast.
    auto *serverWatcher =
        new QDBusServiceWatcher(serviceName, _connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(serverWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &ToastService::onServerChanged);
    // Toasts the server takes down by itself must not be closed again later: the server would
    // answer that with an error.
    _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
    _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
}

QString ToastService::escapedForMarkup(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QCoro::Task<quint32> ToastService::show(Toast toast)
{
    requireServer(QStringLiteral("Notify"));
    // A server without body markup shows the body as it stands; one with it would read tags
    // and entities in the station's text.
    QPointer<ToastService> self(this);
    const QDBusMessage capabilities = co_await call(methodCall(QStringLiteral("GetCapabilities")));
    if (!self) {
        throw ToastServiceError("The toast service ended before the toast was sent");
    }
    const QStringList announced = capabilities.arguments().value(0).toStringList();
    const bool readsMarkup = announced.contains(QStringLiteral("body-markup"));
    // A server without actions may drop them or show them as text; they are left out then.
    const QStringList actions = announced.contains(QStringLiteral("actions")) ? toast.actions : QStringList();

    // A toast without a picture carries no image hint at all, so the server shows its usual icon.
    const QString imageUri =
        toast.imagePath.isEmpty() ? QString() : QUrl::fromLocalFile(toast.imagePath).toString(QUrl::FullyEncoded);
    // Only hints that servers read: the picture, and the desktop entry. Urgency stays the
    // default (normal), and no category of the protocol's list fits a programme change.
    QVariantMap hints;
    if (!imageUri.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), imageUri);
    }
    // The desktop entry the server files the toast under and takes the program's icon from.
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), entry);
    }
    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    notify << applicationDisplayName << toast.replaces << imageUri << toast.title
           << (readsMarkup ? escapedForMarkup(toast.body) : toast.body) << actions << hints << qint32(-1);
    const QDBusMessage reply = co_await call(notify);
    if (reply.signature() != QLatin1String("u")) {
        throw ToastServiceError("Notify answered with an unexpected signature: " + reply.signature().toStdString());
    }
    co_return reply.arguments().value(0).toUInt();
}

QCoro::Task<> ToastService::close(quint32 id)
{
    requireServer(QStringLiteral("CloseNotification"));
    QDBusMessage closeCall = methodCall(QStringLiteral("CloseNotification"));
    closeCall << id;
    co_await call(closeCall);
}

void ToastService::onActionInvoked(uint id, const QString &key)
{
    emit actionInvoked(id, key);
}

void ToastService::onNotificationClosed(uint id, uint)
{
    emit closed(id);
}

void ToastService::onServerChanged(const QString &, const QString &, const QString &newOwner)
{
    if (newOwner.isEmpty()) {
        return;
    }
    ++_serversSeen;
    if (std::exchange(_serverMissing, false)) {
        qCInfo(lcToasts) << "A notification server appeared on the session bus - toasts are shown again";
    }
}

void ToastService::requireServer(const QString &method) const
{
    if (_serverMissing) {
        throw ToastServiceUnavailableError(
            (method + QStringLiteral(": no notification server on the session bus")).toStdString());
    }
}

void ToastService::noteServerMissing(const std::string &reason, quint64 serversSeenBefore)
{
    if (_serverMissing || _serversSeen != serversSeenBefore) {
        return;
    }
    _serverMissing = true;
    qCWarning(lcToasts).noquote() << "No notification server:" << QString::fromStdString(reason)
                                  << "- toasts are dropped until one appears on the session bus";
}

QDBusMessage ToastService::methodCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

QCoro::Task<QDBusMessage> ToastService::call(QDBusMessage message)
{
    const quint64 serversSeenBefore = _serversSeen;
    const QDBusPendingCall pending = _connection.asyncCall(message, static_cast<int>(_callTimeout.count()));
    // The answer comes whether or not this service is still there to read it.
    QPointer<ToastService> self(this);
    const QDBusMessage reply = co_await pending;
    if (!self) {
        throw ToastServiceUnavailableError(
            (message.member() + QStringLiteral(": the toast service ended")).toStdString());
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const std::string reason = (message.member() + QStringLiteral(" failed: ") + reply.errorName()
                                    + QStringLiteral(": ") + reply.errorMessage())
                                       .toStdString();
        const QDBusError::ErrorType error =
            reply.type() == QDBusMessage::ErrorMessage ? QDBusError(reply).type() : QDBusError::Other;
        // A bus that could not start a server it knows of has none either.
        const bool noServer = !_connection.isConnected() || error == QDBusError::ServiceUnknown
            || error == QDBusError::Disconnected
            || reply.errorName().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
        if (noServer) {
            noteServerMissing(reason, serversSeenBefore);
            throw ToastServiceUnavailableError(reason);
        }
        throw ToastServiceError(reason);
    }
    co_return reply;
}
