/*
 * Serves notification calls on a named bus connection and records them for its accessors. Notify
 * stores a call and marks its id as shown; dismiss or an answered CloseNotification takes the id
 * away and announces it. The answer mode decides whether a reply goes out at once, waits for
 * releaseHeldAnswers or is withheld.
 */
#include "fakenotificationserver.h"

#include <QDBusConnectionInterface>

namespace {
const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");

enum CloseReason : quint32 { Dismissed = 2, ClosedByCall = 3 };
} // namespace

// The object's address goes into the connection name because connectToBus returns the existing
// connection for a name in use, which two servers in one process would then share.
FakeNotificationServer::FakeNotificationServer(QObject *parent)
    : QObject(parent)
    , _connectionName(QStringLiteral("fake-notification-server-%1").arg(quintptr(this)))
{
}

FakeNotificationServer::~FakeNotificationServer()
{
    stop();
}

bool FakeNotificationServer::start()
{
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, _connectionName);
    if (!connection.isConnected()) {
        return false;
    }
    // The object comes first, so a client that sees the name appear can call it at once.
    // Registering the name fails while another program owns it.
    return connection.registerObject(objectPath, this,
                                     QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals)
        && connection.registerService(serviceName);
}

void FakeNotificationServer::stop()
{
    QDBusConnection connection(_connectionName);
    if (connection.isConnected()) {
        connection.unregisterService(serviceName);
        connection.unregisterObject(objectPath);
    }
    QDBusConnection::disconnectFromBus(_connectionName);
}

void FakeNotificationServer::releaseHeldAnswers()
{
    QDBusConnection connection(_connectionName);
    // Entry i of both lists belongs to the same Notify call.
    for (qsizetype i = 0; i < _heldNotifies.size(); ++i) {
        connection.send(_heldNotifies[i].createReply(QVariant::fromValue(_heldIds[i])));
    }
    _heldNotifies.clear();
    _heldIds.clear();
}

void FakeNotificationServer::dismiss(quint32 id)
{
    // An id that is not shown, or was dismissed before, sends no signal.
    if (_shown.remove(id)) {
        emit NotificationClosed(id, Dismissed);
    }
}

QList<quint32> FakeNotificationServer::shownIds() const
{
    QList<quint32> ids(_shown.begin(), _shown.end());
    std::sort(ids.begin(), ids.end());
    return ids;
}

void FakeNotificationServer::reset()
{
    // The id counter runs on, so toasts after a reset get fresh ids. Held calls are dropped
    // unanswered, and no NotificationClosed is sent.
    _notifications.clear();
    _closeRequests.clear();
    _shown.clear();
    _heldNotifies.clear();
    _heldIds.clear();
    _answers = Answers::AtOnce;
    _capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};
}

quint32 FakeNotificationServer::Notify(const QString &appName, quint32 replacesId, const QString &appIcon,
                                       const QString &summary, const QString &body, const QStringList &actions,
                                       const QVariantMap &hints, qint32 expireTimeout)
{
    const quint32 id = ++_lastId;
    _notifications.append({id, appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
    _shown.insert(id);
    // The mode is read after this signal, so a directly connected slot can still change it for
    // this very call.
    emit notificationReceived();
    if (_answers == Answers::HeldBack) {
        // With a delayed reply Qt ignores the returned 0; the message is kept because the later
        // reply is built from it.
        setDelayedReply(true);
        _heldNotifies.append(message());
        _heldIds.append(id);
        return 0;
    }
    // In the Never mode this suppresses the reply, and the id returned below goes nowhere.
    holdsAnswer();
    return id;
}

void FakeNotificationServer::CloseNotification(quint32 id)
{
    _closeRequests.append(id);
    // An unanswered request is recorded, but its toast stays shown.
    if (holdsAnswer()) {
        return;
    }
    if (!_shown.remove(id)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("No notification %1").arg(id));
        return;
    }
    emit NotificationClosed(id, ClosedByCall);
}

QStringList FakeNotificationServer::GetCapabilities()
{
    holdsAnswer();
    return _capabilities;
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("VARNEL-RADIO");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake-notification-server");
}

bool FakeNotificationServer::holdsAnswer()
{
    if (_answers != Answers::Never) {
        return false;
    }
    // Nothing keeps the message here, so the caller waits until its own timeout.
    setDelayedReply(true);
    return true;
}
