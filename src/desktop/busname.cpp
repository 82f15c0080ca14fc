#include "desktop/busname.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QPointer>

namespace {
// RequestName's flag and answers as the bus defines them: Qt 6.4 offers registerService only
// blocking, so the flow asks with the call registerService makes.
constexpr uint doNotQueue = 0x4;
constexpr uint primaryOwner = 1;
constexpr uint nameExists = 3;
constexpr uint alreadyOwner = 4;
} // namespace

BusName::BusName(const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
{
}

BusName::~BusName()
{
    release();
}

BusName::Request BusName::requestNow(const QString &name)
{
    Q_ASSERT(_held.isEmpty() && _asked.isEmpty());
    if (!_connection.isConnected()) {
        return failed(QStringLiteral("not connected to a bus"));
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = _connection.interface()->registerService(
        name, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        return failed(reply.error().message());
    }
    switch (reply.value()) {
    case QDBusConnectionInterface::ServiceRegistered:
        _held = name;
        return Request::Granted;
    case QDBusConnectionInterface::ServiceNotRegistered:
        return Request::Taken;
    case QDBusConnectionInterface::ServiceQueued:
        break;
    }
    return failed(QStringLiteral("the bus queued the request"));
}

QCoro::Task<BusName::Request> BusName::request(QString name)
{
    Q_ASSERT(_held.isEmpty() && _asked.isEmpty());
    if (!_connection.isConnected()) {
        co_return failed(QStringLiteral("not connected to a bus"));
    }
    QPointer<BusName> self(this);
    const quint64 ticket = ++_requests;
    _asked = name;
    const QDBusMessage reply =
        co_await _connection.interface()->asyncCall(QStringLiteral("RequestName"), name, doNotQueue);
    if (!self) {
        co_return Request::Failed;
    }
    if (ticket != _requests) {
        co_return failed(QStringLiteral("given back before the bus answered"));
    }
    _asked.clear();
    if (reply.type() != QDBusMessage::ReplyMessage) {
        co_return failed(reply.errorMessage());
    }
    switch (reply.arguments().value(0).toUInt()) {
    case primaryOwner:
    case alreadyOwner:
        _held = name;
        co_return Request::Granted;
    case nameExists:
        co_return Request::Taken;
    default:
        co_return failed(QStringLiteral("the bus queued the request"));
    }
}

void BusName::release()
{
    // A name asked for whose answer has not arrived may be this connection's already; the bus
    // refuses the release harmlessly when another connection holds it.
    const QString name = _held.isEmpty() ? _asked : _held;
    // A request still under way learns that its answer no longer counts.
    ++_requests;
    _held.clear();
    _asked.clear();
    if (name.isEmpty() || !_connection.isConnected()) {
        return;
    }
    _connection.interface()->asyncCall(QStringLiteral("ReleaseName"), name);
}

BusName::Request BusName::failed(const QString &message)
{
    _errorMessage = message;
    return Request::Failed;
}
