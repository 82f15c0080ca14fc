#include "platform/dbustoastservice.h"

#include <QCoroDBusPendingCall>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DBusToastService::DBusToastService(const QString &appGuid, const QDBusConnection &connection,
                                   std::chrono::milliseconds callTimeout, QObject *parent)
    : ToastService(parent)
    , _connection(connection)
    , _callTimeout(callTimeout)
    , _appIdentity(QLatin1Char('{') + appGuid.toUpper() + QStringLiteral("}\\VARNEL-RADIO\\player.exe"))
{
    // Toasts the server takes down by itself must not be closed again later: the server would
    // answer that with an error.
    _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
    _connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
}

QString DBusToastService::escapedForMarkup(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QCoro::Task<quint32> DBusToastService::show(Toast toast)
{
    // A server without body markup shows the body as it stands; one with it would read tags
    // and entities in the station's text.
    QPointer<DBusToastService> self(this);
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
    QVariantMap hints{
        {QStringLiteral("x-varnel-radio-app-id"), _appIdentity},
        {QStringLiteral("x-varnel-radio-group"), toast.group},
        {QStringLiteral("x-varnel-radio-tag"), toast.tag},
    };
    if (!imageUri.isEmpty()) {
        hints.insert(QStringLiteral("image-path"), imageUri);
    }
    // The desktop entry the server files the toast under and takes the program's icon from.
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty()) {
        hints.insert(QStringLiteral("desktop-entry"), entry);
    }
    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    notify << appName << quint32(0) << imageUri << toast.title
           << (readsMarkup ? escapedForMarkup(toast.body) : toast.body) << actions << hints << qint32(-1);
    const QDBusMessage reply = co_await call(notify);
    if (reply.signature() != QLatin1String("u")) {
        throw ToastServiceError("Notify answered with an unexpected signature: " + reply.signature().toStdString());
    }
    co_return reply.arguments().value(0).toUInt();
}

QCoro::Task<> DBusToastService::close(quint32 id)
{
    QDBusMessage closeCall = methodCall(QStringLiteral("CloseNotification"));
    closeCall << id;
    co_await call(closeCall);
}

void DBusToastService::onActionInvoked(uint id, const QString &key)
{
    emit actionInvoked(id, key);
}

void DBusToastService::onNotificationClosed(uint id, uint)
{
    emit closed(id);
}

QDBusMessage DBusToastService::methodCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
}

QCoro::Task<QDBusMessage> DBusToastService::call(QDBusMessage message)
{
    const QDBusPendingCall pending = _connection.asyncCall(message, static_cast<int>(_callTimeout.count()));
    // The answer comes whether or not this service is still there to read it.
    QPointer<DBusToastService> self(this);
    const QDBusMessage reply = co_await pending;
    if (!self) {
        throw ToastServiceUnavailableError(
            (message.member() + QStringLiteral(": the toast service ended")).toStdString());
    }
    if (reply.type() != QDBusMessage::ReplyMessage) {
        const std::string reason = (message.member() + QStringLiteral(" failed: ") + reply.errorName()
                                    + QStringLiteral(": ") + reply.errorMessage())
                                       .toStdString();
        const QDBusError::ErrorType error = reply.type() == QDBusMessage::ErrorMessage
            ? QDBusError(reply).type()
            : QDBusError::Other;
        if (!_connection.isConnected() || error == QDBusError::ServiceUnknown || error == QDBusError::Disconnected) {
            throw ToastServiceUnavailableError(reason);
        }
        throw ToastServiceError(reason);
    }
    co_return reply;
}
