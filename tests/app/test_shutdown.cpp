#include "applicationundertest.h"
#include "settingsfile.h"

#include "app/buildsettings.h"
#include "panels/radioplayer.h"
#include "playback/playback.h"
#include "station/datahandler.h"
#include "station/stationaddress.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {
// What the program had done when it ended its run.
struct EndState {
    QVariantMap settingsOnDisk;
    qsizetype statusRequests = 0;
    qsizetype streamLoads = 0;
    bool streamStoppedBeforeStateKept = false;
};

// Starts the stream with the play button, as the listener does, and lets it open.
void play(ApplicationUnderTest &run)
{
    auto *playButton = run.application.mainView().findChild<RadioPlayer *>()->findChild<IconButton *>();
    QTest::mouseClick(playButton, Qt::LeftButton);
    QVERIFY(run.clock.advanceUntil([&] {
        return run.audioPlayer.state() == AudioPlayerState{true, AudioProcessingState::Ready};
    }));
}
} // namespace

// The end of the program's own run: its poll of the station (built for a station on 127.0.0.1
// that is not there), a stream that is being reconnected, a window whose size and volume still
// rest in their timers, the settings file and the toasts.
class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void stopsRequestsThenSavesWhatTheWindowHoldsBeforeTheEnd()
    {
        SettingsFile::replace({});
        const QUrl statusEndpoint(StationAddress(BuildSettings::stationBaseUrl()).statusEndpoint());
        PlayerSettings prefs;
        EndState end;
        ApplicationUnderTest run(prefs, [&](ApplicationUnderTest &ending) {
            end.settingsOnDisk = SettingsFile::onDisk();
            end.statusRequests = ending.network.requestsTo(statusEndpoint);
            end.streamLoads = ending.audioPlayer.loadTimes().size();
        });
        QTRY_VERIFY(run.application.mainView().isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(run.window.window()));
        auto *radioPlayer = run.application.mainView().findChild<RadioPlayer *>();
        Playback &playerState = run.application.playback();
        // The volume that still rests is the last thing kept from the window: by then the stream
        // must be gone.
        QObject::connect(&prefs.volume, &RealSetting::changed, radioPlayer, [&] {
            end.streamStoppedBeforeStateKept =
                run.audioPlayer.releaseCalls() == 1 && !playerState.isPlaying() && !playerState.isReconnecting();
        });

        // The poll runs, and the stream was lost and is being opened again after its back-off.
        QTRY_VERIFY_WITH_TIMEOUT(run.network.requestsTo(statusEndpoint) >= 1, 15000);
        play(run);
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Refusing);
        run.audioPlayer.breakOff();
        QVERIFY(run.clock.advanceUntil([&] { return run.audioPlayer.loadTimes().size() >= 3; }));
        QVERIFY(playerState.isReconnecting());

        // The listener has just made the window larger and moved the volume: both still rest.
        run.window.window()->resize(840, 780);
        QTRY_COMPARE(run.window.size(), QSizeF(840, 780));
        playerState.setVolume(0.25);
        QCOMPARE(prefs.volume.value(), 1.0);

        const qsizetype statusRequestsBefore = run.network.requestsTo(statusEndpoint);
        const qsizetype streamLoadsBefore = run.audioPlayer.loadTimes().size();
        run.application.quit();
        QTRY_COMPARE_WITH_TIMEOUT(run.endsOfRun, 1, 15000);

        QVERIFY(end.streamStoppedBeforeStateKept);
        // The file held the window's last size and the volume before the end.
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("width")).toString(), QStringLiteral("840"));
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("height")).toString(), QStringLiteral("780"));
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("volume")).toString(), QStringLiteral("0.25"));
        QCOMPARE(end.statusRequests, statusRequestsBefore);
        QCOMPARE(end.streamLoads, streamLoadsBefore);
        QVERIFY(run.window.window() == nullptr || !run.window.window()->isVisible());

        // Nothing goes out afterwards either: past the next poll and the waiting back-off.
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Up);
        run.clock.advance(1h);
        QCOMPARE(run.network.requestsTo(statusEndpoint), statusRequestsBefore);
        QCOMPARE(run.audioPlayer.loadTimes().size(), streamLoadsBefore);
        QCOMPARE(run.endsOfRun, 1);
    }

    void releasesTheAudioOnce_data()
    {
        QTest::addColumn<bool>("windowWentFirst");
        QTest::newRow("window still there") << false;
        QTest::newRow("window went first") << true;
    }

    // The program's end stops the stream and frees the audio player once, whether or not the
    // window with the player's panel is still there; the panel's going leaves the sound alone.
    void releasesTheAudioOnce()
    {
        QFETCH(bool, windowWentFirst);
        SettingsFile::replace({});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(run.application.mainView().isVisible());
        play(run);

        if (windowWentFirst) {
            run.window.destroy();
            QTRY_VERIFY(!run.application.onAir());
            QVERIFY(run.audioPlayer.state().playing);
            QCOMPARE(run.audioPlayer.releaseCalls(), 0);
        }
        run.application.quit();
        QCOMPARE(run.audioPlayer.releaseCalls(), 1);
        run.application.quit();
        QTRY_VERIFY(!run.window.window());
        QTRY_COMPARE(run.endsOfRun, 1);
        QCOMPARE(run.audioPlayer.releaseCalls(), 1);
        // No reconnect opens the stream again.
        run.audioPlayer.breakOff();
        run.clock.advance(1h);
        QCOMPARE(run.audioPlayer.loadTimes().size(), 1);
    }
};

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
