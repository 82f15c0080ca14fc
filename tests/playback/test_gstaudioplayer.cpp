#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "playback/gstaudioplayer.h"
#include "postedevents.h"
#include "testhttpserver.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gst/gst.h>

#include <memory>
#include <optional>

namespace {
// Runs a load to its end; the error text when it failed.
struct LoadRun {
    bool finished = false;
    std::optional<QString> error;
};

void startLoad(AudioPlayer &player, const QUrl &url, LoadRun &run)
{
    [](AudioPlayer &player, QUrl url, LoadRun &run) -> QCoro::Task<> {
        try {
            co_await player.load(url);
        } catch (const AudioLoadError &error) {
            run.error = QString::fromUtf8(error.what());
        }
        run.finished = true;
    }(player, url, run);
}

constexpr int loadTimeout = 30000;

// Counts, through GStreamer's leaks tracer (GST_TRACERS, set before GStreamer starts), the
// bus messages made and freed from now on. Its listing of live objects is no use here: it takes
// over a reference of each object it lists.
class BusMessageCount {
public:
    BusMessageCount()
    {
        gst_init(nullptr, nullptr);
        GList *tracers = gst_tracing_get_active_tracers();
        for (GList *each = tracers; each; each = each->next) {
            if (qstrcmp(G_OBJECT_TYPE_NAME(each->data), "GstLeaksTracer") == 0) {
                _tracer = GST_TRACER(gst_object_ref(each->data));
            }
        }
        g_list_free_full(tracers, gst_object_unref);
        if (_tracer) {
            g_signal_emit_by_name(_tracer, "activity-start-tracking");
        }
    }
    ~BusMessageCount()
    {
        if (_tracer) {
            g_signal_emit_by_name(_tracer, "activity-stop-tracking");
            gst_object_unref(_tracer);
        }
    }
    bool tracing() const { return _tracer != nullptr; }
    int made() const { return _made; }
    int freed() const { return _freed; }

    // Adds what happened since the last look.
    void look()
    {
        GstStructure *checkpoint = nullptr;
        g_signal_emit_by_name(_tracer, "activity-get-checkpoint", &checkpoint);
        if (checkpoint) {
            _made += int(gst_value_list_get_size(gst_structure_get_value(checkpoint, "objects-created-list")));
            _freed += int(gst_value_list_get_size(gst_structure_get_value(checkpoint, "objects-removed-list")));
            gst_structure_free(checkpoint);
        }
    }

private:
    GstTracer *_tracer = nullptr;
    int _made = 0;
    int _freed = 0;
};
} // namespace

class TestGstAudioPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        _mp3 = toneMp3();
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
        // The player starts GStreamer with its first load, so the tracer is in place by then.
        qputenv("GST_TRACERS", "leaks(filters=GstMessage)");
    }

    void loadThenPlay()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        GstAudioPlayer player;
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));

        LoadRun run;
        startLoad(player, server.url(), run);
        QCOMPARE(player.state().processingState, AudioProcessingState::Loading);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY2(!run.error, qPrintable(run.error.value_or(QString())));
        QVERIFY(player.state().processingState != AudioProcessingState::Idle);
        QVERIFY(!player.state().playing);

        QSignalSpy states(&player, &AudioPlayer::stateChanged);
        player.play();
        QVERIFY(player.state().playing);
        QCOMPARE(states.size(), 1);
        player.play();
        QCOMPARE(states.size(), 1);
        QTest::qWait(1500); // it keeps playing: the stream is endless
        QVERIFY(player.state().playing);
        QCOMPARE(server.requestCount(), 1);
    }

    void stopDropsTheStreamAndTheNextLoadOpensItAnew()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        GstAudioPlayer player;

        LoadRun first;
        startLoad(player, server.url(), first);
        QTRY_VERIFY_WITH_TIMEOUT(first.finished, loadTimeout);
        QVERIFY(!first.error);
        player.play();
        QCOMPARE(server.openConnections(), 1);

        player.stop();
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, loadTimeout);

        LoadRun second;
        startLoad(player, server.url(), second);
        QTRY_VERIFY_WITH_TIMEOUT(second.finished, loadTimeout);
        QVERIFY(!second.error);
        QCOMPARE(server.requestCount(), 2);
        player.play();
        QVERIFY(player.state().playing);
    }

    void failedLoadsReportNotPlayingAndIdle_data()
    {
        QTest::addColumn<int>("status"); // 0: nobody listens
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("nobody listens") << 0 << QByteArray();
        QTest::newRow("not found") << 404 << QByteArray("text/html");
        QTest::newRow("a web page instead of audio") << 200 << QByteArray("text/html");
    }

    void failedLoadsReportNotPlayingAndIdle()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        TestHttpServer server;
        QVERIFY(server.listen());
        server.respondWith(
            CannedResponse{.status = status,
                           .contentType = contentType,
                           .body = "<!DOCTYPE html><html><body><p>Hier spielt keine Musik.</p></body></html>"});
        const QUrl url = server.url(QStringLiteral("/stream"));
        if (status == 0) {
            server.close();
        }
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, url, run);
        // Asking to play while the load is under way shows the truth once it has failed.
        player.play();
        QVERIFY(player.state().playing);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY(run.error);
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
        player.play();
        QVERIFY(!player.state().playing);
    }

    void playDuringTheLoadStartsOnceTheStreamOpens()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);
        player.play();
        QCOMPARE(player.state(), (AudioPlayerState{true, AudioProcessingState::Loading}));
        server.holdAnswers(false);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY(!run.error);
        QVERIFY(player.state().playing);
        QCOMPARE(server.requestCount(), 1);
    }

    void stopDuringTheLoadFailsTheLoad()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);
        player.stop();
        QTRY_VERIFY(run.finished);
        QVERIFY(run.error);
        server.holdAnswers(false);
        // The stopped player hung up, so the stream now sent reaches nothing; and its pipeline
        // posts nothing after the stop, so what it posted before is all there is to handle.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, loadTimeout);
        QVERIFY(handledEventsPostedSoFar());
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
    }

    // Each of the two wakes must find the load it wakes still there: the first ends it.
    void aStopAndAReleaseInOneTurnFailTheWaitingLoadOnce()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);

        player.stop();
        player.release();
        QTest::qWait(100); // whatever either of them left for the loop is handled now
        QVERIFY(run.finished);
        QVERIFY(run.error);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, loadTimeout);
    }

    // Woken twice in one turn before its source opened, a load waits on and opens.
    void aLoadWokenTwiceInOneTurnWaitsOnAndOpens()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);

        emit player.loadSettled();
        emit player.loadSettled();
        // Proving that the load does not end on the stray wake-ups takes a real wait.
        QTest::qWait(100);
        QVERIFY(!run.finished);
        QCOMPARE(player.state().processingState, AudioProcessingState::Loading);

        server.holdAnswers(false);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY2(!run.error, qPrintable(run.error.value_or(QString())));
        QCOMPARE(server.requestCount(), 1);
    }

    void aPlayerDestroyedWhileALoadWaitsFailsTheLoad()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        auto player = std::make_unique<GstAudioPlayer>();
        LoadRun run;
        startLoad(*player, server.url(), run);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);

        player.reset();
        QVERIFY(run.finished);
        QVERIFY(run.error);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, loadTimeout);
    }

    // libav decodes MP3 too, but loading it maps libavfilter and everything that links: several
    // MiB that a listener's player never needs for an MP3 station.
    void mp3IsDecodedWithoutLibav()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY(!run.error);
        QTRY_VERIFY_WITH_TIMEOUT(player.progress().positionMs > 500, loadTimeout);

        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY2(mapped.contains("libgstmpg123"), "the MP3 was not decoded by mpg123");
        QVERIFY2(!mapped.contains("libavcodec"), "libav was loaded for an MP3 stream");
    }

    // A playing pipeline posts a score of messages a second (levels, clock, stream status); the
    // player hands the loop only a few and has to free every other one at once.
    void everyBusMessageIsFreed()
    {
        BusMessageCount messages;
        QVERIFY2(messages.tracing(), "GStreamer's leaks tracer is not running");
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server.url(), run);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        QVERIFY(!run.error);
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(player.progress().positionMs > 3000, loadTimeout);
        player.stop();

        // Whatever was handed to the loop is handled by now, or soon.
        QTRY_VERIFY2((messages.look(), messages.freed() == messages.made()),
                     qPrintable(QStringLiteral("%1 of %2 messages were never freed")
                                    .arg(messages.made() - messages.freed())
                                    .arg(messages.made())));
        QVERIFY(messages.made() > 30);
    }

    void streamThatBreaksOffStopsPlaying()
    {
        auto *server = new AudioStreamServer(_mp3, this);
        QVERIFY(server->listen());
        GstAudioPlayer player;
        LoadRun run;
        startLoad(player, server->url(), run);
        QTRY_VERIFY_WITH_TIMEOUT(run.finished, loadTimeout);
        player.play();
        QVERIFY(player.state().playing);
        delete server; // closes every connection
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}), loadTimeout);
    }

    void releaseEndsTheStateStreamAndFailsLaterLoads()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        GstAudioPlayer player;
        LoadRun pending;
        startLoad(player, server.url(), pending);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, loadTimeout);

        QSignalSpy states(&player, &AudioPlayer::stateChanged);
        player.release();
        QTRY_VERIFY(pending.finished);
        QVERIFY(pending.error);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, loadTimeout);

        LoadRun later;
        startLoad(player, server.url(), later);
        QTRY_VERIFY(later.finished);
        QVERIFY(later.error);
        player.play();
        QCOMPARE(states.size(), 0);
    }

private:
    QByteArray _mp3;
};

QTEST_GUILESS_MAIN(TestGstAudioPlayer)
#include "test_gstaudioplayer.moc"
