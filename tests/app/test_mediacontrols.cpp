#include "applicationundertest.h"
#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "mprisclient.h"
#include "settingsfile.h"
#include "taskoutcome.h"

#include "app/mediacontrols.h"
#include "panels/radioplayer.h"
#include "platform/playersettings.h"
#include "platform/gstaudioplayer.h"
#include "platform/windowservice.h"
#include "platform/streamkeeper.h"
#include "status/stationstatus.h"
#include "ui/material/materialslider.h"
#include "ui/material/snackbarhost.h"

#include <QDBusConnectionInterface>
#include <QLabel>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int streamTimeout = 30000;
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString root = QStringLiteral("org.mpris.MediaPlayer2");

// The media controls joined to a real radio player on a local stream and a real window that
// is hidden, as in the tray; a client asks over the bus.
struct Joined {
    explicit Joined(const QUrl &streamUrl)
        : panel(new RadioPlayer(prefs, keeper, messages, streamUrl))
    {
        window.setContent(new QLabel(QStringLiteral("Fenster")));
        controls.setPlayer(panel->state());
        const TaskOutcome outcome = runToEnd(controls.publish());
        QVERIFY(outcome.succeeded());
        QCOMPARE(controls.service().ownedName(), MprisService::busName);
    }
    ~Joined() { delete panel; }

    QString playbackStatus() { return client.get(player, QStringLiteral("PlaybackStatus")).toString(); }

    PlayerSettings prefs;
    GstAudioPlayer audio;
    StreamKeeper keeper{audio};
    QWidget messageArea;
    SnackbarHost messages{&messageArea};
    WindowService window;
    int quits = 0;
    MediaControls controls{QStringLiteral("de.varnelradio.Player"), window, [this] { ++quits; }};
    RadioPlayer *panel;
    MprisClient client{MprisService::busName};
};
} // namespace

class TestMediaControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        _mp3 = toneMp3();
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
    }

    void init() { SettingsFile::replace({}); }

    // PlayPause plays the stream and stops it again, as the play button does; Play and Pause
    // only act when they change something.
    void playbackFollowsTheControls()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Joined joined(server.url());
        QCOMPARE(joined.playbackStatus(), QStringLiteral("Stopped"));

        QCOMPARE(joined.client.call(player, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY_WITH_TIMEOUT(joined.panel->state().isPlaying(), streamTimeout);
        QCOMPARE(server.requestCount(), 1);
        QCOMPARE(joined.playbackStatus(), QStringLiteral("Playing"));
        joined.client.call(player, QStringLiteral("Play"));
        // A Play while playing must change nothing; only a real wait shows that nothing comes.
        QTest::qWait(300);
        QVERIFY(joined.panel->state().isPlaying());
        QCOMPARE(server.requestCount(), 1);

        joined.client.call(player, QStringLiteral("PlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(!joined.panel->state().isPlaying(), streamTimeout);
        QCOMPARE(joined.playbackStatus(), QStringLiteral("Stopped"));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, streamTimeout);
        joined.client.call(player, QStringLiteral("Pause"));
        // A Pause while stopped must change nothing; only a real wait shows that nothing comes.
        QTest::qWait(300);
        QCOMPARE(server.requestCount(), 1);

        joined.client.call(player, QStringLiteral("Play"));
        QTRY_VERIFY_WITH_TIMEOUT(joined.panel->state().isPlaying(), streamTimeout);
        QCOMPARE(server.requestCount(), 2);
        joined.client.call(player, QStringLiteral("Stop"));
        QTRY_VERIFY_WITH_TIMEOUT(!joined.panel->state().isPlaying(), streamTimeout);

        // Every flip reached the clients as a PropertiesChanged, in order.
        QStringList statuses;
        for (const MprisClient::Change &change : joined.client.changes()) {
            if (change.changed.contains(QStringLiteral("PlaybackStatus"))) {
                statuses.append(change.changed.value(QStringLiteral("PlaybackStatus")).toString());
            }
        }
        QCOMPARE(statuses, (QStringList{"Playing", "Stopped", "Playing", "Stopped"}));
    }

    // While the stream is reconnected the player still plays as far as clients can tell, and a
    // Pause then stops it for good.
    void aReconnectStaysPlayingAndPauseStopsIt()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Joined joined(server.url());
        joined.client.call(player, QStringLiteral("Play"));
        QTRY_VERIFY_WITH_TIMEOUT(joined.panel->state().isPlaying(), streamTimeout);

        server.setDown(true);
        QTRY_VERIFY_WITH_TIMEOUT(joined.panel->state().isReconnecting(), streamTimeout);
        QCOMPARE(joined.playbackStatus(), QStringLiteral("Playing"));
        QCOMPARE(joined.client.changes().size(), qsizetype(1));

        joined.client.call(player, QStringLiteral("Pause"));
        QTRY_VERIFY_WITH_TIMEOUT(!joined.panel->state().isPlaying(), streamTimeout);
        QCOMPARE(joined.playbackStatus(), QStringLiteral("Stopped"));
        QVERIFY(!joined.panel->state().isReconnecting());
        const int requests = server.requestCount();
        server.setDown(false);
        // Past the back-off that was waiting: only a real wait shows that no attempt follows.
        QTest::qWait(2500);
        QCOMPARE(server.requestCount(), requests);
    }

    // A volume set by a client is heard, moves the slider and is stored at once, as a slider
    // that was let go.
    void volumeReachesThePlayerAndTheSettings()
    {
        Joined joined(QUrl(QStringLiteral("http://127.0.0.1:9/stream")));

        QCOMPARE(joined.client.set(player, QStringLiteral("Volume"), 0.3).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(joined.panel->state().volume(), 0.3);
        QCOMPARE(joined.audio.volume(), 0.3);
        QCOMPARE(joined.panel->findChild<MaterialSlider *>()->fraction(), 0.3);
        QCOMPARE(joined.prefs.volume(), 0.3);
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("volume")).toDouble(), 0.3);
        QCOMPARE(joined.client.get(player, QStringLiteral("Volume")), QVariant(0.3));
        QTRY_COMPARE(joined.client.changes().size(), qsizetype(1));
        QCOMPARE(joined.client.changes().first().changed, (QVariantMap{{QStringLiteral("Volume"), 0.3}}));
    }

    // Raise brings the window back from the tray; Quit ends the program the one way.
    void raiseShowsTheHiddenWindowAndQuitEnds()
    {
        Joined joined(QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
        QVERIFY(!joined.window.window()->isVisible());

        joined.client.call(root, QStringLiteral("Raise"));
        QTRY_VERIFY(joined.window.window()->isVisible());
        QCOMPARE(joined.quits, 0);

        joined.client.call(root, QStringLiteral("Quit"));
        QCOMPARE(joined.quits, 1);
    }

    // The station's title and moderator make the metadata; a title renews the track id.
    void metadataFollowsTheStation()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        // The program publishes its media controls once its window is up.
        QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName));
        MprisClient client{MprisService::busName};
        StationStatus &status = run.application.status();

        status.setData(QStringLiteral("Sommerhit"), QStringLiteral("Lena"), QStringLiteral("lena.png"), false);
        QVariantMap metadata = client.metadata();
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")), QVariant(QStringLiteral("Sommerhit")));
        QCOMPARE(metadata.value(QStringLiteral("xesam:artist")), QVariant(QStringList{QStringLiteral("Lena")}));
        const QDBusObjectPath firstTrack = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();

        // Only the request box changes: nothing for the media controls.
        const qsizetype changesBefore = client.changes().size();
        status.setData(QStringLiteral("Sommerhit"), QStringLiteral("Lena"), QStringLiteral("lena.png"), true);
        status.setData(QStringLiteral("Winterlied"), QStringLiteral("Lena"), QStringLiteral("lena.png"), true);
        metadata = client.metadata();
        QCOMPARE(metadata.value(QStringLiteral("xesam:title")), QVariant(QStringLiteral("Winterlied")));
        QVERIFY(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() != firstTrack);
        QTRY_COMPARE(client.changes().size(), changesBefore + 1);
    }

private:
    QByteArray _mp3;
};

QTEST_MAIN(TestMediaControls)
#include "test_mediacontrols.moc"
