#pragma once

#include "desktop/busname.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// The player on the desktop's media controls (MPRIS2): it publishes the values it is given and
// turns what a client asks for into request signals. It knows nothing of the player itself.
class MprisService final : public QObject {
    Q_OBJECT

public:
    static inline const QString busName = QStringLiteral("org.mpris.MediaPlayer2.varnelradio");
    static inline const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
    static inline const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
    static inline const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

    explicit MprisService(QString desktopEntry, const QDBusConnection &connection = QDBusConnection::sessionBus(),
                          QObject *parent = nullptr);
    // Takes the object and the bus name off the bus, also a name still being asked for.
    ~MprisService() override;

    // Puts the object on the bus and asks for busName, or for busName.instance<pid> when another
    // program holds it.
    QCoro::Task<> publish();

    // Each call that changes anything sends one PropertiesChanged with everything it changed.
    void setPlayback(bool playing, double volume);
    void setTrack(const QString &title, const QString &moderator);
    // A local picture of the moderator; an empty URL takes it away.
    void setArtUrl(const QUrl &file);

    const QString &desktopEntry() const { return _desktopEntry; }
    QString playbackStatus() const;
    double volume() const { return _volume; }
    QVariantMap metadata() const;

signals:
    void raiseRequested();
    void quitRequested();
    void playPauseRequested();
    void playRequested();
    void pauseRequested();
    void stopRequested();
    // A client set the volume, already within 0 and 1.
    void volumeRequested(double volume);

private:
    void announce(const QVariantMap &changed);

    QDBusConnection _connection;
    const QString _desktopEntry;
    BusName _busName;
    bool _registered = false;
    bool _playing = false;
    double _volume = 1.0;
    QString _title;
    QString _moderator;
    QUrl _artUrl;
    // Counts the titles, so each one has a track id of its own.
    quint64 _trackNumber = 0;
};
