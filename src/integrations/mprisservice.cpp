#include "integrations/mprisservice.h"

#include "integrations/mprisplayeradaptor.h"
#include "integrations/mprisrootadaptor.h"
#include "platform/logging.h"

#include <QCoroDBusPendingCall>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>

namespace {
const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");
// Track ids live under the program's own path: clients reject ids under /org/mpris.
const QString trackPathPrefix = QStringLiteral("/de/varnelradio/Player/track/");
constexpr int requestNameTimeoutMs = 2000;
// RequestName: fail instead of waiting in the queue; the answer for "we hold it now".
constexpr uint doNotQueue = 0x4;
constexpr uint primaryOwner = 1;

QDBusMessage busCall(const QString &method)
{
    return QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
}
} // namespace

MprisService::MprisService(QString desktopEntry, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
    , _desktopEntry(std::move(desktopEntry))
{
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);
}

MprisService::~MprisService()
{
    if (_registered) {
        _connection.unregisterObject(objectPath);
    }
    // A name asked for whose answer has not arrived yet may be ours already on the bus: it is
    // given back too. The bus handles the release after the request, and refuses it harmlessly
    // when another program holds the name.
    const QString name = _ownedName.isEmpty() ? _requestedName : _ownedName;
    if (!name.isEmpty()) {
        // Sent without waiting for the answer: the bus handles it before anything this
        // connection sends later, such as the next program object asking for the same name.
        QDBusMessage release = busCall(QStringLiteral("ReleaseName"));
        release << name;
        _connection.send(release);
    }
}

QCoro::Task<> MprisService::publish()
{
    if (!_connection.isConnected()) {
        qCInfo(lcUi) << "No session bus: the desktop's media controls cannot reach the player";
        co_return;
    }
    _registered = _connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    if (!_registered) {
        qCWarning(lcUi) << "Cannot put the media controls object on the bus:" << _connection.lastError().message();
        co_return;
    }
    QPointer<MprisService> self(this);
    const QStringList names{busName,
                            busName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())};
    for (const QString &name : names) {
        QDBusMessage request = busCall(QStringLiteral("RequestName"));
        request << name << doNotQueue;
        _requestedName = name;
        const QDBusMessage reply = co_await _connection.asyncCall(request, requestNameTimeoutMs);
        if (!self) {
            co_return;
        }
        _requestedName.clear();
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toUInt() == primaryOwner) {
            _ownedName = name;
            co_return;
        }
    }
    qCInfo(lcUi) << "No bus name for the media controls; tried" << names;
    co_return;
}

QString MprisService::playbackStatus() const
{
    return _playing ? QStringLiteral("Playing") : QStringLiteral("Stopped");
}

QVariantMap MprisService::metadata() const
{
    // Before the first status there is only the track id: an empty title or artist would be
    // shown as one.
    QVariantMap values{{QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(trackPathPrefix + QString::number(_trackNumber)))}};
    if (!_title.isEmpty()) {
        values.insert(QStringLiteral("xesam:title"), _title);
    }
    if (!_moderator.isEmpty()) {
        values.insert(QStringLiteral("xesam:artist"), QStringList{_moderator});
    }
    if (!_artUrl.isEmpty()) {
        values.insert(QStringLiteral("mpris:artUrl"), _artUrl.toString(QUrl::FullyEncoded));
    }
    return values;
}

void MprisService::setPlayback(bool playing, double volume)
{
    QVariantMap changed;
    if (playing != _playing) {
        _playing = playing;
        changed.insert(QStringLiteral("PlaybackStatus"), playbackStatus());
    }
    if (volume != _volume) {
        _volume = volume;
        changed.insert(QStringLiteral("Volume"), _volume);
    }
    announce(changed);
}

void MprisService::setTrack(const QString &title, const QString &moderator)
{
    if (title == _title && moderator == _moderator) {
        return;
    }
    if (title != _title) {
        ++_trackNumber;
    }
    _title = title;
    _moderator = moderator;
    announce({{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::setArtUrl(const QUrl &file)
{
    if (file == _artUrl) {
        return;
    }
    _artUrl = file;
    announce({{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::announce(const QVariantMap &changed)
{
    // QtDBus sends no PropertiesChanged of its own; clients only learn of a change from ours.
    if (changed.isEmpty() || !_registered) {
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << playerInterface << changed << QStringList();
    _connection.send(signal);
}
