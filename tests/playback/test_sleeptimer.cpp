#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "settingsfile.h"
#include "storage/playersettings.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {
struct StoredVolume {
    StoredVolume() { SettingsFile::replace({{"volume", 0.8}}); }
};

// A listener's playback on virtual time, with a sleep timer, at a stored volume of 0.8.
struct Night : StoredVolume {
    Night()
        : player(clock)
        , playback(player, prefs, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), clock)
        , timer(playback, clock)
    {
    }

    bool startPlaying()
    {
        [](Playback &playback) -> QCoro::Task<> { co_await playback.play(); }(playback);
        return clock.advanceUntil([this] { return player.state().playing; });
    }

    FakeClock clock;
    PlayerSettings prefs;
    FakeAudioPlayer player;
    Playback playback;
    SleepTimer timer;
};
} // namespace

class TestSleepTimer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // What the listener hears along the way: the full volume until the last 30 s, then less
    // and less, then nothing, while the slider and the stored volume stay where they were.
    void fadesOverTheLastHalfMinuteAndStops()
    {
        Night night;
        QVERIFY(night.startPlaying());
        QSignalSpy minutes(&night.timer, &SleepTimer::remainingMinutesChanged);
        night.timer.start(15min);
        QCOMPARE(night.timer.remainingMinutes(), 15);

        night.clock.advance(14min + 29s);
        QCOMPARE(night.player.volume(), 0.8);
        QCOMPARE(night.timer.remainingMinutes(), 1);
        // One step for each minute shown, no more.
        QCOMPARE(minutes.size(), 15);

        night.clock.advance(16s); // 15 s left
        QVERIFY(qAbs(night.player.volume() - 0.4) < 0.8 * SleepTimer::fadeStep / SleepTimer::fadeTime + 1e-9);
        QVERIFY(night.playback.isPlaying());

        night.clock.advance(15s);
        QVERIFY(!night.playback.isPlaying());
        QVERIFY(!night.player.state().playing);
        QVERIFY(!night.timer.isRunning());
        QCOMPARE(night.timer.remainingMinutes(), 0);
        QCOMPARE(night.playback.volume(), 0.8);
        QCOMPARE(night.prefs.volume.value(), 0.8);
        // The next press of play sounds at the slider's volume.
        QCOMPARE(night.player.volume(), 0.8);
        QVERIFY(night.startPlaying());
        QCOMPARE(night.player.volume(), 0.8);
        night.clock.advance(2h);
        QVERIFY(night.playback.isPlaying());
    }

    // A press of play or stop ends the timer, also in the middle of the fade, and gives the
    // sound its volume back.
    void aPressCancels_data()
    {
        QTest::addColumn<std::function<void(Playback &)>>("press");
        QTest::addColumn<std::chrono::milliseconds>("after");
        QTest::addColumn<bool>("playingAfterwards");
        const std::function<void(Playback &)> play = [](Playback &playback) {
            [](Playback &playback) -> QCoro::Task<> { co_await playback.play(); }(playback);
        };
        const std::function<void(Playback &)> stop = [](Playback &playback) { playback.stop(); };
        QTest::newRow("play, before the fade") << play << std::chrono::milliseconds(5min) << true;
        QTest::newRow("play, during the fade") << play << std::chrono::milliseconds(14min + 50s) << true;
        QTest::newRow("stop, before the fade") << stop << std::chrono::milliseconds(5min) << false;
        QTest::newRow("stop, during the fade") << stop << std::chrono::milliseconds(14min + 50s) << false;
    }

    void aPressCancels()
    {
        QFETCH(std::function<void(Playback &)>, press);
        QFETCH(std::chrono::milliseconds, after);
        QFETCH(bool, playingAfterwards);
        Night night;
        QVERIFY(night.startPlaying());
        QSignalSpy running(&night.timer, &SleepTimer::runningChanged);
        night.timer.start(15min);
        night.clock.advance(after);

        press(night.playback);
        QVERIFY(!night.timer.isRunning());
        QCOMPARE(running.size(), 2);
        QCOMPARE(night.player.volume(), 0.8);
        night.clock.advance(1h);
        QCOMPARE(night.playback.isPlaying(), playingAfterwards);
        QCOMPARE(night.player.volume(), 0.8);
    }

    // A new choice replaces the one that runs, at the full volume again; the volume the
    // listener sets while it fades is the one the fade starts from.
    void aNewChoiceStartsAfresh()
    {
        Night night;
        QVERIFY(night.startPlaying());
        night.timer.start(15min);
        night.clock.advance(14min + 45s);
        QVERIFY(night.player.volume() < 0.8);

        night.timer.start(30min);
        QCOMPARE(night.player.volume(), 0.8);
        QCOMPARE(night.timer.remainingMinutes(), 30);
        night.clock.advance(29min + 45s);
        night.playback.setVolume(0.4);
        QVERIFY(qAbs(night.player.volume() - 0.2) < 0.02);
        night.clock.advance(15s);
        QVERIFY(!night.playback.isPlaying());
        QCOMPARE(night.playback.volume(), 0.4);
    }

    void cancellingAStoppedTimerChangesNothing()
    {
        Night night;
        QSignalSpy running(&night.timer, &SleepTimer::runningChanged);
        night.timer.cancel();
        QCOMPARE(running.size(), 0);
        QCOMPARE(night.timer.remaining(), 0ms);
    }
};

QTEST_MAIN(TestSleepTimer)
#include "test_sleeptimer.moc"
