#include "audiostreamserver.h"
#include "platform/gstaudioplayer.h"
#include "platform/streamkeeper.h"
#include "taskoutcome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {
constexpr int streamTimeout = 30000;
// Short, so a stall shows within seconds; the program uses StreamKeeper::defaultStallTime.
constexpr auto testStallTime = 2s;
// What the player may still hold when the server breaks off: the stream server's first burst
// and what GStreamer reads ahead.
constexpr int bufferedMs = 5000;

QByteArray toneMp3()
{
    QFile file(QStringLiteral(TONE_MP3));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    }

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
        // It plays on, and the rest of the program never saw it stop.
        QTest::qWait(2500);
        QVERIFY(listener.sounding());
        QCOMPARE(server.freshRequestTimes().size(), 2);
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
    }

    // A server that is down answers each attempt with an error; the attempts follow the
    // back-off until it is back, and then the stream plays again.
    void attemptsFollowTheBackoffUntilTheServerIsBack()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Listener listener;
        QSignalSpy interrupted(&listener.keeper, &StreamKeeper::interrupted);
        QVERIFY(listener.startPlaying(server.url()));

        server.setDown(true);
        const qint64 down = server.now();
        QTRY_COMPARE_WITH_TIMEOUT(server.freshRequestTimes().size(), 3, streamTimeout);
        server.setDown(false);
        QTRY_VERIFY_WITH_TIMEOUT(listener.sounding(), streamTimeout);
        qInfo() << "down for" << server.freshRequestTimes().at(2) - down << "ms, back after" << server.now() - down
                << "ms";

        const QList<qint64> times = server.freshRequestTimes();
        QCOMPARE(times.size(), 4);
        QVERIFY(waitedFor(times.at(1) - down, 1s, bufferedMs));
        QVERIFY(waitedFor(times.at(2) - times.at(1), 2s));
        QVERIFY(waitedFor(times.at(3) - times.at(2), 4s));
        QVERIFY(!listener.playingSeen.contains(false));
        QCOMPARE(interrupted.size(), 1);
    }

    void stopDuringABackoffEndsEveryAttempt()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Listener listener;
        QVERIFY(listener.startPlaying(server.url()));

        server.setDown(true);
        QTRY_COMPARE_WITH_TIMEOUT(server.freshRequestTimes().size(), 2, streamTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(listener.player.state().processingState == AudioProcessingState::Idle, streamTimeout);
        QVERIFY(listener.keeper.reconnecting());
        listener.keeper.stop();
        QVERIFY(!listener.keeper.playing());
        QVERIFY(!listener.keeper.reconnecting());
        QCOMPARE(listener.playingSeen.last(), false);

        server.setDown(false);
        QTest::qWait(3000); // past the back-off that was waiting
        QCOMPARE(server.freshRequestTimes().size(), 2);
        QCOMPARE(server.openConnections(), 0);
        QCOMPARE(listener.player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
    }

    // A wake from sleep or the network's return cuts a waiting back-off short; while the
    // stream plays they change nothing.
    void retryNowCutsAWaitingBackoffShort()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        Listener listener;
        QVERIFY(listener.startPlaying(server.url()));
        listener.keeper.retryNow(QStringLiteral("the network is back"));
        QTest::qWait(500);
        QCOMPARE(server.freshRequestTimes().size(), 1);
        QVERIFY(listener.sounding());

        server.setDown(true);
        QTRY_COMPARE_WITH_TIMEOUT(server.freshRequestTimes().size(), 2, streamTimeout);
        // The second attempt waits 2 s; the server is back and the computer just woke.
        QTRY_VERIFY_WITH_TIMEOUT(listener.player.state().processingState == AudioProcessingState::Idle, streamTimeout);
        server.setDown(false);
        const qint64 woke = server.now();
        listener.keeper.retryNow(QStringLiteral("the computer woke"));
        QTRY_COMPARE_WITH_TIMEOUT(server.freshRequestTimes().size(), 3, streamTimeout);
        QVERIFY(server.freshRequestTimes().at(2) - woke < 500);
        QTRY_VERIFY_WITH_TIMEOUT(listener.sounding(), streamTimeout);
    }

    // A press while the stream is down is retried like a stream lost later: the listener
    // never sees the stream stop, and hears it once the server is back.
    void aStartDuringAnOutageIsRetriedUntilTheStreamIsBack_data()
    {
        QTest::addColumn<bool>("refused"); // otherwise answered with 503
        QTest::newRow("503") << false;
        QTest::newRow("refused") << true;
    }

    void aStartDuringAnOutageIsRetriedUntilTheStreamIsBack()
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
        QTRY_VERIFY_WITH_TIMEOUT(
            attempts.size() == 2 && listener.player.state().processingState == AudioProcessingState::Idle,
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
