/*
 * Holds the state that media clients see and puts it on the bus. publish() registers the object
 * and then seeks a name; the setters store new values and send them through announce(), while
 * clients' reads come in through the two adaptors and are answered from the same fields. The
 * setters may run before publish().
 */
#include "integrations/mprisservice.h"

#include "core/logging.h"
#include "integrations/mprisplayeradaptor.h"
#include "integrations/mprisrootadaptor.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>

namespace {
// Track ids live under the program's own path: clients reject ids under /org/mpris.
const QString trackPathPrefix = QStringLiteral("/de/varnelradio/Player/track/");
} // namespace

MprisService::MprisService(QString desktopEntry, const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _connection(connection)
    , _desktopEntry(std::move(desktopEntry))
    , _busName(_connection)
{
    // Both adaptors are children of this object, which deletes them; ExportAdaptors in publish()
    // exposes them.
    new MprisRootAdaptor(*this);
    new MprisPlayerAdaptor(*this);
}

MprisService::~MprisService()
{
    if (_registered) {
        _connection.unregisterObject(objectPath);
    }
    // _busName gives the name back after this, also one whose request is still under way.
}

QCoro::Task<> MprisService::publish()
{
    if (!_connection.isConnected()) {
        qCInfo(lcDbus) << "No session bus: the desktop's media controls cannot reach the player";
        co_return;
    }
    // The object goes up before the name is asked for, so a client that sees the name appear can
    // read the properties at once.
    _registered = _connection.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    if (!_registered) {
        qCWarning(lcDbus) << "Cannot put the media controls object on the bus:" << _connection.lastError().message();
        co_return;
    }
    // The service may be destroyed while a request is awaited; after each wait this is checked
    // before a member is touched.
    QPointer<MprisService> self(this);
    const QStringList names{
        busName, busName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())};
    // In order of preference: with process id 4711 the second name ends in ".instance4711", and it
    // is tried only if the first was not granted.
    for (const QString &name : names) {
        const BusName::Request answer = co_await _busName.request(name);
        if (!self) {
            co_return;
        }
        if (answer == BusName::Request::Granted) {
            co_return;
        }
    }
    qCInfo(lcDbus) << "No bus name for the media controls; tried" << names << _busName.errorMessage();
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
        // MPRIS defines the artist as a list of strings, so even a single moderator is wrapped in
        // one.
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
    // Titles A, B, A get the track numbers 1, 2, 3, while a new moderator under the same title
    // keeps the number.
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
        // A change made before registration is not lost: the setters have stored it already, and
        // later reads return it.
        return;
    }
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The empty list names the properties that changed without their value being sent; here the
    // new values always travel along.
    signal << playerInterface << changed << QStringList();
    _connection.send(signal);
}
