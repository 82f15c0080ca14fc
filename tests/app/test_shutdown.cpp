#include "applicationundertest.h"
#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "settingsfile.h"
#include "testhttpserver.h"

#include "app/shutdown.h"
#include "integrations/notificationhandler.h"
#include "panels/radioplayer.h"
#include "platform/toastservice.h"
#include "platform/gstaudioplayer.h"
#include "platform/picturestore.h"
#include "platform/playersettings.h"
#include "platform/windowservice.h"
#include "platform/streamkeeper.h"
#include "status/datahandler.h"
#include "status/stationstatus.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/snackbarhost.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>

using namespace std::chrono_literals;

namespace {
constexpr int streamTimeout = 30000;

// What the program had done when it ended its event loop.
struct EndState {
    int quitCalls = 0;
    QVariantMap settingsOnDisk;
    qsizetype statusRequests = 0;
    int streamRequests = 0;
    bool streamStoppedBeforeStateKept = false;
};
} // namespace

// The end of the program with its real parts: a poll against a local station, a stream that
// is being reconnected, a window whose size and volume still rest in their timers, the
// settings file and the toasts.
class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void stopsRequestsThenSavesWhatTheWindowHoldsBeforeTheEnd()
    {
        QFile::remove(SettingsFile::path());
        TestHttpServer station;
        QVERIFY(station.listen());
        station.respondWith({.body = R"({"text":"Titel","aktivermod":"Autostream","bildurl":"","wunschbox":false})"});
        AudioStreamServer streamServer(toneMp3());
        QVERIFY(streamServer.listen());

        PlayerSettings prefs;
        QNetworkAccessManager network;
        PictureStore pictures(network, {256, 256});
        StationStatus status;
        DataHandler poll(status, network, station.url(QStringLiteral("/status")).toString(),
                         station.url(QStringLiteral("/pictures/")).toString());
        GstAudioPlayer player;
        StreamKeeper stream(player);
        WindowService window;
        auto *content = new QWidget;
        window.setContent(content);
        window.window()->resize(800, 750);
        window.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        MainViewState windowState(window, prefs);
        QWidget messageLayer;
        SnackbarHost messages(&messageLayer);
        RadioPlayerState playerState(prefs, stream, messages, streamServer.url());
        playerState.init();
        ToastService toasts;
        NotificationHandler notifications(toasts, prefs, pictures);
        EndState end;
        Shutdown shutdown(
            poll, stream,
            [&] {
                end.streamStoppedBeforeStateKept = !stream.playing() && !stream.reconnecting();
                windowState.storeRestingSize();
                playerState.saveInputValue();
            },
            window, prefs, notifications, [&] {
                ++end.quitCalls;
                end.settingsOnDisk = SettingsFile::onDisk();
                end.statusRequests = station.requests().size();
                end.streamRequests = streamServer.requestCount();
            });

        // The poll runs, and the stream was lost and is being opened again after its back-off.
        poll.initDataHandler();
        QTRY_COMPARE_WITH_TIMEOUT(station.requests().size(), qsizetype(1), streamTimeout);
        [](StreamKeeper &keeper, QUrl url) -> QCoro::Task<> { co_await keeper.start(url); }(stream, streamServer.url());
        QTRY_VERIFY_WITH_TIMEOUT(player.state().playing, streamTimeout);
        streamServer.setDown(true);
        QTRY_VERIFY_WITH_TIMEOUT(streamServer.freshRequestTimes().size() >= 2, streamTimeout);
        QVERIFY(stream.reconnecting());

        // The listener has just resized the window and moved the volume: both still rest.
        window.window()->resize(640, 520);
        QTRY_COMPARE(window.size(), QSizeF(640, 520));
        playerState.changeVolume(0.25);
        QCOMPARE(prefs.volume(), 1.0);

        const qsizetype statusRequestsBefore = station.requests().size();
        const int streamRequestsBefore = streamServer.requestCount();
        shutdown.start();
        QTRY_COMPARE_WITH_TIMEOUT(end.quitCalls, 1, 15000);

        QVERIFY(end.streamStoppedBeforeStateKept);
        // The file held the window's last size and the volume before the end.
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("width")).toString(), QStringLiteral("640"));
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("height")).toString(), QStringLiteral("520"));
        QCOMPARE(end.settingsOnDisk.value(QStringLiteral("volume")).toString(), QStringLiteral("0.25"));
        QCOMPARE(end.statusRequests, statusRequestsBefore);
        QCOMPARE(end.streamRequests, streamRequestsBefore);
        QVERIFY(window.window() == nullptr || !window.window()->isVisible());

        // Nothing goes out afterwards either: past the next poll and the waiting back-off.
        streamServer.setDown(false);
        QTest::qWait(DataHandler::pollInterval.count() + 1500);
        QCOMPARE(station.requests().size(), statusRequestsBefore);
        QCOMPARE(streamServer.requestCount(), streamRequestsBefore);
        QCOMPARE(end.quitCalls, 1);
    }

    void releasesTheAudioOnce_data()
    {
        QTest::addColumn<bool>("windowWentFirst");
        QTest::newRow("window still there") << false;
        QTest::newRow("window went first") << true;
    }

    // The program's end stops the stream and frees the audio player once, whether or not the
    // window with the player's panel is still there; the panel's going leaves the sound alone.
    // Runs last: the end quits the application's event loop.
    void releasesTheAudioOnce()
    {
        QFETCH(bool, windowWentFirst);
        SettingsFile::replace({});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        QTRY_VERIFY(run.application.mainView().isVisible());
        auto *playButton = run.application.mainView().findChild<RadioPlayer *>()->findChild<IconButton *>();
        QTest::mouseClick(playButton, Qt::LeftButton);
        QVERIFY(run.clock.advanceUntil([&] {
            return run.audioPlayer.state() == AudioPlayerState{true, AudioProcessingState::Ready};
        }));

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
        QCOMPARE(run.audioPlayer.releaseCalls(), 1);
        // No reconnect opens the stream again.
        run.audioPlayer.breakOff();
        run.clock.advance(1h);
        QCOMPARE(run.audioPlayer.loadTimes().size(), 1);
    }
};

QTEST_MAIN(TestShutdown)
#include "test_shutdown.moc"
