#include "applicationundertest.h"
#include "mprisclient.h"
#include "settingsfile.h"

#include "desktop/windowservice.h"
#include "integrations/mprisservice.h"
#include "panels/radioplayer.h"
#include "playback/playback.h"
#include "playback/streamkeeper.h"
#include "station/stationstatus.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/sleeptimermenu.h"

#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString root = QStringLiteral("org.mpris.MediaPlayer2");

// The program publishes its media controls once its window is up.
bool published()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName);
}

RadioPlayer &radioPlayerOf(ApplicationUnderTest &run)
{
    return *run.application.mainView().findChild<RadioPlayer *>();
}

QString playbackStatus(MprisClient &client)
{
    return client.get(player, QStringLiteral("PlaybackStatus")).toString();
}

// The playback states the clients were told, in order.
QStringList toldStatuses(const MprisClient &client)
{
    QStringList statuses;
    for (const MprisClient::Change &change : client.changes()) {
        if (change.changed.contains(QStringLiteral("PlaybackStatus"))) {
            statuses.append(change.changed.value(QStringLiteral("PlaybackStatus")).toString());
        }
    }
    return statuses;
}

// Lets whatever a call set going run its course on the event loop and on the stream's clock,
// past any load's answer and any back-off: what has not happened by then does not come.
void settle(ApplicationUnderTest &run)
{
    QCoreApplication::processEvents();
    run.clock.advance(1h);
}
} // namespace

// The program's own media controls, asked by a client over a private bus, driving the program's
// radio player; the stream is on the test's clock.
class TestMediaControls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init() { SettingsFile::replace({}); }

    // PlayPause plays the stream and stops it again, as the play button does; Play and Pause
    // only act when they change something.
    void playbackFollowsTheControls()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        Playback &playerState = run.application.playback();
        QCOMPARE(playbackStatus(client), QStringLiteral("Stopped"));

        QCOMPARE(client.call(player, QStringLiteral("PlayPause")).type(), QDBusMessage::ReplyMessage);
        QVERIFY(run.clock.advanceUntil([&] { return playerState.isPlaying(); }));
        QCOMPARE(run.audioPlayer.loadTimes().size(), 1);
        QCOMPARE(playbackStatus(client), QStringLiteral("Playing"));
        client.call(player, QStringLiteral("Play"));
        settle(run);
        QVERIFY(playerState.isPlaying());
        QCOMPARE(run.audioPlayer.loadTimes().size(), 1);

        client.call(player, QStringLiteral("PlayPause"));
        QTRY_VERIFY(!playerState.isPlaying());
        QCOMPARE(playbackStatus(client), QStringLiteral("Stopped"));
        QVERIFY(!run.audioPlayer.state().playing);
        client.call(player, QStringLiteral("Pause"));
        settle(run);
        QVERIFY(!playerState.isPlaying());
        QCOMPARE(run.audioPlayer.loadTimes().size(), 1);

        client.call(player, QStringLiteral("Play"));
        QVERIFY(run.clock.advanceUntil([&] { return playerState.isPlaying(); }));
        QCOMPARE(run.audioPlayer.loadTimes().size(), 2);
        client.call(player, QStringLiteral("Stop"));
        QTRY_VERIFY(!playerState.isPlaying());

        // Every flip reached the clients as a PropertiesChanged, in order.
        QTRY_COMPARE(toldStatuses(client), (QStringList{"Playing", "Stopped", "Playing", "Stopped"}));
    }

    // While the stream is reconnected the player still plays as far as clients can tell, and a
    // Pause then stops it for good.
    void aReconnectStaysPlayingAndPauseStopsIt()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        Playback &playerState = run.application.playback();
        client.call(player, QStringLiteral("Play"));
        QVERIFY(run.clock.advanceUntil([&] { return playerState.isPlaying(); }));

        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Refusing);
        run.audioPlayer.breakOff();
        QVERIFY(run.clock.advanceUntil([&] { return playerState.isReconnecting(); }));
        QCOMPARE(playbackStatus(client), QStringLiteral("Playing"));
        QTRY_COMPARE(client.changes().size(), qsizetype(1));

        client.call(player, QStringLiteral("Pause"));
        QTRY_VERIFY(!playerState.isPlaying());
        QCOMPARE(playbackStatus(client), QStringLiteral("Stopped"));
        QVERIFY(!playerState.isReconnecting());
        const qsizetype loads = run.audioPlayer.loadTimes().size();
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Up);
        // Past the back-off that was waiting: no attempt follows.
        settle(run);
        QCOMPARE(run.audioPlayer.loadTimes().size(), loads);
        // The reconnect told the clients nothing between playing and the stop.
        QTRY_COMPARE(toldStatuses(client), (QStringList{"Playing", "Stopped"}));
    }

    // A station that takes the first press's request and then sends nothing: after the stall
    // time the button turns to reconnecting and the clients hear that the player plays, and the
    // program's own retry follows its first back-off.
    void aFirstOpenWithoutAnswerShowsAReconnect()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Silent);
        auto *button = radioPlayerOf(run).findChild<IconButton *>();
        QTest::mouseClick(button, Qt::LeftButton);
        const std::chrono::milliseconds pressed = run.clock.now();

        QVERIFY(run.clock.advanceUntil([&] { return button->isBusy(); }));
        QVERIFY(run.clock.now() - pressed <= StreamKeeper::defaultStallTime * 5 / 4);
        QCOMPARE(button->accessibleName(), QStringLiteral("Verbindung wird wiederhergestellt – Stoppen"));
        QTRY_COMPARE(playbackStatus(client), QStringLiteral("Playing"));
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(run.clock.advanceUntil([&] { return button->accessibleName() == QStringLiteral("Stoppen"); }, 5s));
        QCOMPARE(run.audioPlayer.loadTimes().size(), 2);
        QTRY_COMPARE(toldStatuses(client), (QStringList{"Playing"}));
    }

    // "Schlaftimer" from the window's menu, in the whole program on virtual time: the sound
    // fades and stops when the time is up, the clients hear it stopped, the program runs on.
    void theSleepTimerStopsTheSoundAndTheClientsHearIt()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        client.call(player, QStringLiteral("Play"));
        QVERIFY(run.clock.advanceUntil([&] { return run.application.playback().isPlaying(); }));
        QTRY_COMPARE(playbackStatus(client), QStringLiteral("Playing"));

        SleepTimerMenu *menu = radioPlayerOf(run).sleepMenu();
        QAction *fifteen = nullptr;
        for (QAction *action : menu->actions()) {
            fifteen = action->text() == QStringLiteral("15 Minuten") ? action : fifteen;
        }
        QVERIFY(fifteen);
        fifteen->trigger();
        const double volume = run.audioPlayer.volume();
        run.clock.advance(14min + 45s);
        QVERIFY(run.audioPlayer.volume() < volume);
        QVERIFY(run.audioPlayer.state().playing);
        run.clock.advance(15s);
        QVERIFY(!run.audioPlayer.state().playing);
        QTRY_COMPARE(playbackStatus(client), QStringLiteral("Stopped"));
        QCOMPARE(run.endsOfRun, 0);
        // The slider and the stored volume never moved.
        QCOMPARE(run.application.playback().volume(), volume);
        QCOMPARE(run.audioPlayer.volume(), volume);
    }

    // A volume set by a client is heard, moves the slider and is stored at once, as a slider
    // that was let go.
    void volumeReachesThePlayerAndTheSettings()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        RadioPlayer &panel = radioPlayerOf(run);

        QCOMPARE(client.set(player, QStringLiteral("Volume"), 0.3).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(run.application.playback().volume(), 0.3);
        QCOMPARE(run.audioPlayer.volume(), 0.3);
        QCOMPARE(panel.findChild<MaterialSlider *>()->fraction(), 0.3);
        QCOMPARE(prefs.volume.value(), 0.3);
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("volume")).toDouble(), 0.3);
        QCOMPARE(client.get(player, QStringLiteral("Volume")), QVariant(0.3));
        QTRY_COMPARE(client.changes().size(), qsizetype(1));
        QCOMPARE(client.changes().first().changed, (QVariantMap{{QStringLiteral("Volume"), 0.3}}));
    }

    // Raise brings the window back from the tray; Quit ends the program the one way.
    void raiseShowsTheHiddenWindowAndQuitEnds()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
        MprisClient client{MprisService::busName};
        run.window.hide();
        QVERIFY(!run.window.window()->isVisible());

        client.call(root, QStringLiteral("Raise"));
        QTRY_VERIFY(run.window.window()->isVisible());
        QCOMPARE(run.endsOfRun, 0);

        client.call(root, QStringLiteral("Quit"));
        QTRY_COMPARE(run.endsOfRun, 1);
        QVERIFY(!run.window.window());
    }

    // The station's title and moderator make the metadata; a title renews the track id.
    void metadataFollowsTheStation()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(published());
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
};

QTEST_MAIN(TestMediaControls)
#include "test_mediacontrols.moc"
