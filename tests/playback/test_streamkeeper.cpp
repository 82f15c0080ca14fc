#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "playback/gstaudioplayer.h"
#include "playback/streamkeeper.h"
#include "taskoutcome.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {
constexpr int streamTimeout = 30000;
// Short, so a stall shows within seconds; the program uses StreamKeeper::defaultStallTime.
constexpr auto testStallTime = 2s;
// What the player may still hold when the server breaks off: the stream server's first burst
// and what GStreamer reads ahead.
constexpr int bufferedMs = 5000;

// A keeper over a real player, with every value of its playing flag on record.
struct Listener {
    Listener()
        : keeper(player, testStallTime)
    {
        QObject::connect(&keeper, &StreamKeeper::changed, &keeper, [this] { playingSeen.append(keeper.playing()); });
    }

    // Presses play and waits until the stream sounds.
    bool startPlaying(const QUrl &url)
    {
        [](StreamKeeper &keeper, QUrl url) -> QCoro::Task<> { co_await keeper.start(url); }(keeper, url);
        return QTest::qWaitFor([this] { return sounding(); }, streamTimeout);
    }

    // A live stream flips between buffering and ready while it plays normally.
    bool sounding() const
    {
        const AudioPlayerState state = player.state();
        return keeper.playing() && !keeper.reconnecting() && state.playing
            && (state.processingState == AudioProcessingState::Ready
                || state.processingState == AudioProcessingState::Buffering);
    }

    GstAudioPlayer player;
    StreamKeeper keeper;
    QList<bool> playingSeen;
};

// A keeper over a player whose stream the test controls, in virtual time: minutes of back-off
// pass in milliseconds.
struct VirtualListener {
    VirtualListener()
    {
        QObject::connect(&keeper, &StreamKeeper::changed, &keeper, [this] { playingSeen.append(keeper.playing()); });
    }

    // Presses play; the flow ends at once when the stream cannot be opened.
    void press()
    {
        [](StreamKeeper &keeper) -> QCoro::Task<> {
            co_await keeper.start(QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
        }(keeper);
    }

    bool sounding() const
    {
        return keeper.playing() && !keeper.reconnecting()
            && player.state() == AudioPlayerState{true, AudioProcessingState::Ready};
    }

    // Presses play and lets virtual time run until the stream sounds.
    bool startPlaying()
    {
        press();
        return clock.advanceUntil([this] { return sounding(); });
    }

    // The waits between each loss and the load that followed it.
    QList<std::chrono::milliseconds> backoffs() const
    {
        QList<std::chrono::milliseconds> waits;
        for (qsizetype i = 0; i < player.lossTimes().size(); ++i) {
            const auto next = std::find_if(player.loadTimes().cbegin(), player.loadTimes().cend(),
                                           [&](auto load) { return load >= player.lossTimes().at(i); });
            if (next != player.loadTimes().cend()) {
                waits.append(*next - player.lossTimes().at(i));
            }
        }
        return waits;
    }

    FakeClock clock;
    FakeAudioPlayer player{clock};
    StreamKeeper keeper{player, StreamKeeper::defaultStallTime, clock};
    QList<bool> playingSeen;
};

// A wait of the back-off for attempt number `attempt`, with at most a tenth of jitter on top.
bool isBackoff(std::chrono::milliseconds wait, int attempt)
{
    const std::chrono::milliseconds base = reconnectDelay(attempt, 0.0);
    return wait >= base && wait <= base * 11 / 10;
}

// The gap between two moments, checked against a back-off's wait with its jitter, plus the
// time GStreamer takes to report a failure (about a second for a refusing server).
bool waitedFor(qint64 gapMs, std::chrono::milliseconds delay, qint64 reportSlackMs = 2000)
{
    qInfo() << "waited" << gapMs << "ms for a back-off of" << delay.count() << "ms";
    return gapMs >= delay.count() && gapMs <= delay.count() * 11 / 10 + reportSlackMs;
}
} // namespace

class TestStreamKeeper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        _mp3 = toneMp3();
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
        // The process's first stream loads GStreamer's plugins, which in a sanitized build takes
        // longer than these tests' short stall time (the program's own 10 s cover it); the
        // tests below time what happens after that.
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Listener warmUp;
        QVERIFY(warmUp.startPlaying(server.url()));
        warmUp.keeper.stop();
    }

    // A stream that stays down is tried after 1, 2, 4, 8 and 16 s, then every 30 s, each wait
    // lengthened by up to a tenth; the listener never sees it stop, and hears it once it is back.
    void attemptsFollowTheBackoffUntilTheStreamIsBack()
    {
        VirtualListener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        QVERIFY(listener.startPlaying());

        listener.player.setStream(FakeAudioPlayer::Stream::Refusing);
        listener.player.breakOff();
        QVERIFY(listener.keeper.reconnecting());
        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.loadTimes().size() == 12; }));
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));

        const QList<std::chrono::milliseconds> waits = listener.backoffs();
        QCOMPARE(waits.size(), 11);
        for (int attempt = 1; attempt <= waits.size(); ++attempt) {
            QVERIFY2(
                isBackoff(waits.at(attempt - 1), attempt),
                qPrintable(QStringLiteral("attempt %1 waited %2 ms").arg(attempt).arg(waits.at(attempt - 1).count())));
        }
        // The jitter spreads the half-minute waits rather than lengthening them all alike.
        QVERIFY(std::any_of(waits.cbegin() + 6, waits.cend(), [&](auto wait) { return wait != waits.at(5); }));
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
    }

    // A playing stream that makes no headway for the stall time counts as lost: found at most a
    // quarter of the stall time late, and opened again after the first back-off.
    void aStreamWithoutHeadwayIsOpenedAgain()
    {
        VirtualListener listener;
        QVERIFY(listener.startPlaying());
        // A stream that moves on is left alone, however long it plays.
        listener.clock.advance(10min);
        QCOMPARE(listener.player.loadTimes().size(), 1);
        QVERIFY(listener.sounding());

        listener.player.fallSilent();
        const std::chrono::milliseconds silentAt = listener.clock.now();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.keeper.reconnecting(); }));
        const std::chrono::milliseconds foundAfter = listener.clock.now() - silentAt;
        QVERIFY2(foundAfter >= StreamKeeper::defaultStallTime && foundAfter <= StreamKeeper::defaultStallTime * 5 / 4,
                 QByteArray::number(foundAfter.count()));
        QCOMPARE(listener.player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));

        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.player.loadTimes().size(), 2);
        QVERIFY(isBackoff(listener.player.loadTimes().at(1) - silentAt - foundAfter, 1));
        QVERIFY(!listener.playingSeen.contains(false));
    }

    // An attempt that the server never answers is given up after the stall time, like a stall,
    // and the next one follows its back-off.
    void anUnansweredAttemptIsGivenUpAfterTheStallTime()
    {
        VirtualListener listener;
        QVERIFY(listener.startPlaying());
        listener.player.setStream(FakeAudioPlayer::Stream::Silent);
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.loadTimes().size() == 2; }));
        const std::chrono::milliseconds attempted = listener.clock.now();

        QVERIFY(listener.clock.advanceUntil(
            [&] { return listener.player.state().processingState == AudioProcessingState::Idle; }));
        const std::chrono::milliseconds givenUp = listener.clock.now();
        QVERIFY2(givenUp - attempted >= StreamKeeper::defaultStallTime
                     && givenUp - attempted <= StreamKeeper::defaultStallTime * 5 / 4,
                 QByteArray::number((givenUp - attempted).count()));
        QVERIFY(listener.keeper.reconnecting());
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.player.loadTimes().size(), 3);
        QVERIFY(isBackoff(listener.player.loadTimes().at(2) - givenUp, 2));
    }

    // A server that takes the first press's request and never sends the stream is given up
    // after the stall time, as a playing stream would be: the listener sees a reconnect, and the
    // next attempt follows the first back-off.
    void aFirstOpenWithoutAnAnswerIsGivenUpAfterTheStallTime()
    {
        VirtualListener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        listener.player.setStream(FakeAudioPlayer::Stream::Silent);
        std::optional<bool> pressEnded; // true when the press's flow ended without a failure
        [](StreamKeeper &keeper, std::optional<bool> &ended) -> QCoro::Task<> {
            try {
                co_await keeper.start(QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
                ended = true;
            } catch (const AudioLoadError &) {
                ended = false;
            }
        }(listener.keeper, pressEnded);
        QCOMPARE(listener.player.state().processingState, AudioProcessingState::Loading);

        QVERIFY(listener.clock.advanceUntil([&] { return listener.keeper.reconnecting(); }));
        const std::chrono::milliseconds givenUp = listener.clock.now();
        QVERIFY2(givenUp >= StreamKeeper::defaultStallTime && givenUp <= StreamKeeper::defaultStallTime * 5 / 4,
                 QByteArray::number(givenUp.count()));
        QVERIFY(listener.keeper.playing());
        QCOMPARE(listener.player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(pressEnded, std::optional<bool>(true));

        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.player.loadTimes().size(), 2);
        QVERIFY(isBackoff(listener.player.loadTimes().at(1) - givenUp, 1));
    }

    // Half a minute of playing starts the count of attempts over; a shorter spell does not.
    void playingHalfAMinuteStartsTheBackoffOver_data()
    {
        QTest::addColumn<int>("playedSeconds");
        QTest::addColumn<int>("nextAttempt"); // whose wait the next loss waits
        QTest::newRow("a few seconds") << 5 << 3;
        QTest::newRow("just under half a minute") << 29 << 3;
        QTest::newRow("half a minute") << 31 << 1;
        QTest::newRow("an hour") << 3600 << 1;
    }

    void playingHalfAMinuteStartsTheBackoffOver()
    {
        QFETCH(int, playedSeconds);
        QFETCH(int, nextAttempt);
        VirtualListener listener;
        QVERIFY(listener.startPlaying());
        // Two losses in a row: the stream comes back after waits of 1 and 2 s.
        listener.player.setStream(FakeAudioPlayer::Stream::Refusing);
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.lossTimes().size() == 2; }));
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.backoffs().size(), 2);

        listener.clock.advance(std::chrono::seconds(playedSeconds));
        QVERIFY(listener.sounding());
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.backoffs().size(), 3);
        QVERIFY2(isBackoff(listener.backoffs().at(2), nextAttempt),
                 QByteArray::number(listener.backoffs().at(2).count()));
    }

    // A press while the stream is down is retried like a stream lost later: the listener never
    // sees the stream stop, and hears it once it is back.
    void aStartDuringAnOutageIsRetriedUntilTheStreamIsBack()
    {
        VirtualListener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        listener.player.setStream(FakeAudioPlayer::Stream::Refusing);
        listener.press();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.keeper.reconnecting(); }));
        QVERIFY(listener.keeper.playing());
        QCOMPARE(interrupted.size(), 1);

        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.lossTimes().size() == 2; }));
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QCOMPARE(listener.player.loadTimes().size(), 3);
        QVERIFY(isBackoff(listener.backoffs().at(0), 1));
        QVERIFY(isBackoff(listener.backoffs().at(1), 2));
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
    }

    // A stop during a back-off ends every attempt, and the next press starts a fresh count.
    void stopDuringABackoffEndsEveryAttempt()
    {
        VirtualListener listener;
        QVERIFY(listener.startPlaying());
        listener.player.setStream(FakeAudioPlayer::Stream::Refusing);
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.lossTimes().size() == 2; }));
        QVERIFY(listener.keeper.reconnecting());

        listener.keeper.stop();
        QVERIFY(!listener.keeper.playing());
        QVERIFY(!listener.keeper.reconnecting());
        QCOMPARE(listener.playingSeen.last(), false);
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        listener.clock.advance(1h);
        QCOMPARE(listener.player.loadTimes().size(), 2);
        QCOMPARE(listener.player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));

        QVERIFY(listener.startPlaying());
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        QVERIFY(isBackoff(listener.backoffs().last(), 1));
    }

    // A wake from sleep or the network's return cuts a waiting back-off short; while the stream
    // plays they change nothing.
    void retryNowCutsAWaitingBackoffShort()
    {
        VirtualListener listener;
        QVERIFY(listener.startPlaying());
        listener.keeper.retryNow(QStringLiteral("the network is back"));
        listener.clock.advance(1min);
        QCOMPARE(listener.player.loadTimes().size(), 1);
        QVERIFY(listener.sounding());

        listener.player.setStream(FakeAudioPlayer::Stream::Refusing);
        listener.player.breakOff();
        QVERIFY(listener.clock.advanceUntil([&] { return listener.player.lossTimes().size() == 2; }));
        // The second attempt waits 2 s; the server is back and the computer just woke.
        listener.clock.advance(500ms);
        listener.player.setStream(FakeAudioPlayer::Stream::Up);
        const std::chrono::milliseconds woke = listener.clock.now();
        listener.keeper.retryNow(QStringLiteral("the computer woke"));
        QCOMPARE(listener.player.loadTimes().size(), 3);
        QCOMPARE(listener.player.loadTimes().last(), woke);
        QVERIFY(listener.clock.advanceUntil([&] { return listener.sounding(); }));
        // The back-off it cut short fires no attempt of its own.
        listener.clock.advance(1min);
        QCOMPARE(listener.player.loadTimes().size(), 3);
    }

    // On a real player and a real server, in real time: each way a stream can break off is
    // found and the stream opened again.
    void aStreamThatBreaksOffIsOpenedAgain_data()
    {
        QTest::addColumn<AudioStreamServer::Breakoff>("how");
        QTest::addColumn<int>("earliestMs");
        QTest::addColumn<int>("latestMs");
        // The player first plays out the few seconds it holds, then the first back-off passes.
        QTest::newRow("closed") << AudioStreamServer::Breakoff::Close << 1000 << 1100 + bufferedMs;
        QTest::newRow("reset") << AudioStreamServer::Breakoff::Reset << 1000 << 1100 + bufferedMs;
        // Fallen silent: the buffer plays out, then the stall time passes, then the back-off.
        QTest::newRow("silent") << AudioStreamServer::Breakoff::FallSilent << int(testStallTime.count() * 1000 + 1000)
                                << int(bufferedMs + testStallTime.count() * 1500 + 1100);
    }

    void aStreamThatBreaksOffIsOpenedAgain()
    {
        QFETCH(AudioStreamServer::Breakoff, how);
        QFETCH(int, earliestMs);
        QFETCH(int, latestMs);
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.breakOffAfter(2s, how);
        Listener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        QVERIFY(listener.startPlaying(server.url()));

        QTRY_VERIFY_WITH_TIMEOUT(listener.keeper.reconnecting(), streamTimeout);
        QVERIFY(listener.keeper.playing());
        QCOMPARE(interrupted.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(server.freshRequestTimes().size(), 2, streamTimeout);
        const qint64 gap = server.freshRequestTimes().at(1) - server.lastBreakoffTime();
        qInfo() << "break-off to the new request:" << gap << "ms";
        QVERIFY2(gap >= earliestMs && gap <= latestMs, QByteArray::number(gap));

        QTRY_VERIFY_WITH_TIMEOUT(listener.sounding(), streamTimeout);
        // It plays on, and the rest of the program never saw it stop: proving that no further
        // attempt follows takes a while of real playing.
        QTest::qWait(2500);
        QVERIFY(listener.sounding());
        QCOMPARE(server.freshRequestTimes().size(), 2);
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
    }

    // Both ways a real server can be down at a press are taken as a loss and retried.
    void aStartDuringAnOutageOfARealServerIsRetried_data()
    {
        QTest::addColumn<bool>("refused"); // otherwise answered with 503
        QTest::newRow("503") << false;
        QTest::newRow("refused") << true;
    }

    void aStartDuringAnOutageOfARealServerIsRetried()
    {
        QFETCH(bool, refused);
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        const auto setDown = [&](bool down) {
            return refused ? server.refuseConnections(down) : (server.setDown(down), true);
        };
        QVERIFY(setDown(true));
        Listener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        // When each attempt to open the stream began; a refused one never reaches the server.
        QList<qint64> attempts;
        AudioProcessingState before = listener.player.state().processingState;
        connect(&listener.player, &AudioPlayer::stateChanged, &listener.player, [&](const AudioPlayerState &state) {
            if (state.processingState == AudioProcessingState::Loading && before != AudioProcessingState::Loading) {
                attempts.append(server.now());
            }
            before = state.processingState;
        });

        const TaskOutcome started = runToEnd(listener.keeper.start(server.url()));
        QVERIFY2(started.succeeded(), started.failureMessage().value_or("did not end").c_str());
        QVERIFY(listener.keeper.playing());
        QVERIFY(listener.keeper.reconnecting());
        QCOMPARE(interrupted.size(), 1);

        // The second attempt fails too, then the server is back for the third.
        QTRY_VERIFY_WITH_TIMEOUT(attempts.size() == 2
                                     && listener.player.state().processingState == AudioProcessingState::Idle,
                                 streamTimeout);
        QVERIFY(setDown(false));
        QTRY_VERIFY_WITH_TIMEOUT(listener.sounding(), streamTimeout);
        QCOMPARE(attempts.size(), 3);
        QVERIFY(waitedFor(attempts.at(1) - attempts.at(0), 1s));
        QVERIFY(waitedFor(attempts.at(2) - attempts.at(1), 2s));
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
        QCOMPARE(server.freshRequestTimes().size(), refused ? 1 : 3);
    }

private:
    QByteArray _mp3;
};

QTEST_GUILESS_MAIN(TestStreamKeeper)
#include "test_streamkeeper.moc"
