/*
 * Runs DataHandler against a local HTTP server and checks what reaches the status record, the
 * network and the log. Requests travel over real sockets, while the poll interval and the request
 * timeout follow a fake clock that the tests advance by hand; server delays and the QTRY waits
 * take real time. Each test makes its own record and handler, but clock, network and server are
 * shared by all of them, so the recorded requests are emptied before each run.
 */
#include "core/httprequest.h"
#include "fakeclock.h"
#include "recordingnetwork.h"
#include "station/datahandler.h"
#include "station/stationstatus.h"
#include "statusrecord.h"
#include "testhttpserver.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {
// The expected records hold this folder with bildurl appended as plain text, so "b" becomes the
// folder's address followed by b.
const QString pictureFolder = QStringLiteral("http://pictures.test/profilbilder/");

// The default type names no charset, so such a body is decoded as UTF-8. Rows about other charsets
// or media types pass their own.
CannedResponse json(const QByteArray &body, const QByteArray &contentType = "application/json")
{
    return CannedResponse{.status = 200, .contentType = contentType, .body = body};
}

// A usable status, padded with white space to the given size.
QByteArray paddedStatus(qint64 size)
{
    // JSON allows white space after the closing brace, so the padding changes the size and not the
    // meaning. A size below that of the status itself adds nothing, and the result is then longer
    // than asked for.
    const QByteArray status = R"({"text":"T","aktivermod":"M","bildurl":"b","wunschbox":true})";
    return status + QByteArray(size - status.size(), ' ');
}

// The messages of the status category while it lives.
class StatusLog {
public:
    StatusLog()
    {
        // A Qt message handler is a plain function pointer, so the lambda cannot capture this and
        // finds the log through the static pointer. It is set before the handler is installed, so
        // that the first message already has a place to go. Only one log may live at a time, since
        // a second would take over the lines of the first. Messages of other categories are
        // dropped meanwhile, not passed on to the previous handler.
        current = this;
        _previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (QByteArray(context.category) == "varnel.status") {
                current->lines.append({type, text});
            }
        });
    }
    // Must put the former handler back, or later messages would be written to a log that is gone.
    ~StatusLog() { qInstallMessageHandler(_previous); }

    QList<std::pair<QtMsgType, QString>> lines;

private:
    static inline StatusLog *current = nullptr;
    QtMessageHandler _previous;
};

// Keeps the flags of every changed signal, so that a test can count the changes as well as look at
// the final values. The connected lambda holds this, so the struct has to stay where it was made.
struct RecordingStatus {
    RecordingStatus()
    {
        QObject::connect(&record, &StationStatus::changed,
                         [this](const StationStatus &, const ChangeFlags &flags) { changes.push_back(flags); });
    }

    std::vector<ChangeFlags> changes;
    StationStatus record;
};
} // namespace

// Makes the type known to the meta-type system behind addColumn and QFETCH. The macro specialises
// a Qt template and so must stand outside the anonymous namespace.
Q_DECLARE_METATYPE(CannedResponse)

class TestDataHandler : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test function and each data row, so the request counts in the
    // tests start at zero. The clock is not set back, which does no harm as the tests only advance
    // it by relative steps.
    void init()
    {
        QVERIFY(_server.listen());
        _server.clearRequests();
        _network.requested.clear();
    }

    void cleanup() { _server.close(); }

    // A record is compared as the one line recordOf makes of it: title, moderator, picture address
    // and wunschbox, joined by " , ".
    void appliesOnlyUsableAnswers_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<QString>("expectedRecord"); // empty: the answer is ignored

        const QByteArray usable = R"({"text":"Song","aktivermod":"Anna","bildurl":"anna.png","wunschbox":true})";
        QTest::newRow("usable") << json(usable) << "Song , Anna , " + pictureFolder + "anna.png , true";
        QTest::newRow("extra members are ignored")
            << json(R"({"x":1,"text":"T","aktivermod":"M","bildurl":"b","wunschbox":false,"y":[]})")
            << "T , M , " + pictureFolder + "b , false";
        // The body is the usable one, so only the status code can be the reason to ignore the
        // answer.
        QTest::newRow("status 500") << CannedResponse{.status = 500, .body = usable} << QString();
        QTest::newRow("status 200, empty body") << json("") << QString();
        QTest::newRow("not JSON") << json("<html>down</html>", "text/html") << QString();
        // Valid JSON with a usable object inside, but the top level itself has to be the object.
        QTest::newRow("top-level array") << json("[" + usable + "]") << QString();
        // The number 1 is not taken for true: a member of the wrong type makes the whole answer
        // unusable.
        QTest::newRow("wunschbox as 1") << json(R"({"text":"T","aktivermod":"M","bildurl":"b","wunschbox":1})")
                                        << QString();
        QTest::newRow("text missing") << json(R"({"aktivermod":"M","bildurl":"b","wunschbox":true})") << QString();
        QTest::newRow("text null") << json(R"({"text":null,"aktivermod":"M","bildurl":"b","wunschbox":true})")
                                   << QString();
        QTest::newRow("moderator a number")
            << json(R"({"text":"T","aktivermod":5,"bildurl":"b","wunschbox":true})") << QString();
        // Unlike text, a missing bildurl does not spoil the answer: the word null is appended to
        // the folder instead.
        QTest::newRow("bildurl missing reads null") << json(R"({"text":"T","aktivermod":"M","wunschbox":false})")
                                                    << "T , M , " + pictureFolder + "null , false";
        QTest::newRow("bildurl null reads null")
            << json(R"({"text":"T","aktivermod":"M","bildurl":null,"wunschbox":false})")
            << "T , M , " + pictureFolder + "null , false";
        // The space and the # must come through as they are; escaping would change both.
        QTest::newRow("bildurl unescaped")
            << json("{\"text\":\"T\",\"aktivermod\":\"M\",\"bildurl\":\"a b#c.png\",\"wunschbox\":false}")
            << "T , M , " + pictureFolder + "a b#c.png , false";
        // An empty text is a valid value and is shown as a dash, whereas a missing or null one has
        // the answer ignored.
        QTest::newRow("empty texts become -") << json(R"({"text":"","aktivermod":"","bildurl":"b","wunschbox":false})")
                                              << "- , - , " + pictureFolder + "b , false";
        QTest::newRow("UTF-8 JSON") << json("{\"text\":\"Gr\xc3\xbc\xc3\x9f"
                                            "e\",\"aktivermod\":\"J\xc3\xb6rg\",\"bildurl\":\"b\",\"wunschbox\":false}")
                                    << "Grüße , Jörg , " + pictureFolder + "b , false";
        QTest::newRow("ISO-8859-1 by charset")
            << json("{\"text\":\"Gr\xfc\xdf"
                    "e\",\"aktivermod\":\"J\xf6rg\",\"bildurl\":\"b\",\"wunschbox\":false}",
                    "application/json; charset=ISO-8859-1")
            << "Grüße , Jörg , " + pictureFolder + "b , false";
        // The media type does not keep the body from being parsed as JSON; it only decides the
        // charset, here ISO-8859-1, where \xfc is ü and \xdf is ß.
        QTest::newRow("ISO-8859-1 without a known charset")
            << json("{\"text\":\"Gr\xfc\xdf"
                    "e\",\"aktivermod\":\"M\",\"bildurl\":\"b\",\"wunschbox\":false}",
                    "text/plain")
            << "Grüße , M , " + pictureFolder + "b , false";
        // Without a charset this JSON is read as UTF-8, where \xfc cannot occur, so the answer is
        // dropped whole and not applied with a damaged title.
        QTest::newRow("malformed UTF-8") << json(
            "{\"text\":\"Gr\xfc\",\"aktivermod\":\"M\",\"bildurl\":\"b\",\"wunschbox\":false}")
                                         << QString();
        // The limit is inclusive: exactly maxTextAnswerBytes is accepted, and one byte more, in
        // the next row, is ignored although its JSON is just as valid.
        QTest::newRow("64 KiB") << json(paddedStatus(maxTextAnswerBytes)) << "T , M , " + pictureFolder + "b , true";
        QTest::newRow("above 64 KiB") << CannedResponse{.status = 200, .body = paddedStatus(maxTextAnswerBytes + 1)}
                                      << QString();
        // With no Content-Length the size is not announced, so the limit has to hold for the bytes
        // that actually arrive.
        QTest::newRow("above 64 KiB, no length")
            << CannedResponse{.status = 200, .body = paddedStatus(maxTextAnswerBytes + 1), .omitContentLength = true}
            << QString();
        QTest::newRow("US-ASCII with a high byte")
            << json("{\"text\":\"Gr\xfc\",\"aktivermod\":\"M\",\"bildurl\":\"b\",\"wunschbox\":false}",
                    "application/json; charset=us-ascii")
            << QString();
    }

    void appliesOnlyUsableAnswers()
    {
        QFETCH(CannedResponse, response);
        QFETCH(QString, expectedRecord);

        _server.respondWith(response);
        RecordingStatus status;
        DataHandler handler(status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder,
                            _clock);
        QCoro::waitFor(handler.fetchStatus());

        QCOMPARE(_server.requests().size(), 1);
        const RecordedRequest &request = _server.requests().first();
        QCOMPARE(request.method, QByteArray("GET"));
        QCOMPARE(request.path, QByteArray("/app/apprequestinfos.php"));
        if (expectedRecord.isEmpty()) {
            QVERIFY(status.changes.empty());
            // An untouched record has three empty texts and false, which leaves just the
            // separators in front.
            QCOMPARE(recordOf(status.record), QStringLiteral(" ,  ,  , false"));
        } else {
            // All four values arrive as one change, not one for each of them.
            QCOMPARE(status.changes.size(), 1u);
            QCOMPARE(recordOf(status.record), expectedRecord);
        }
    }

    void pollsAtOnceThenEveryFiveSeconds()
    {
        _server.respondWith(json(R"({"text":"T","aktivermod":"M","bildurl":"b","wunschbox":false})"));
        RecordingStatus status;
        DataHandler handler(status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder,
                            _clock);

        handler.start();
        // The first request goes out within start itself: no event loop has run and the clock has
        // not moved.
        QCOMPARE(_network.requested.size(), 1);
        _clock.advance(DataHandler::pollInterval - 1ms);
        QCOMPARE(_network.requested.size(), 1);
        _clock.advance(1ms);
        QCOMPARE(_network.requested.size(), 2);
        _clock.advance(DataHandler::pollInterval);
        QCOMPARE(_network.requested.size(), 3);
        QTRY_COMPARE(_server.requests().size(), 3);
        // Replies are children of the network manager until they are deleted. Waiting for the last
        // one to go makes sure that all three answers were handled before the changes are counted.
        QTRY_VERIFY(_network.findChildren<QNetworkReply *>().isEmpty());
        // The same status three times is one change.
        QCOMPARE(status.changes.size(), 1u);

        // Stopped, it polls no more.
        handler.stop();
        _clock.advance(10 * DataHandler::pollInterval);
        QCOMPARE(_network.requested.size(), 3);
    }

    void serverDownChangesNothing()
    {
        // Has to be asked for before the server closes, as the address carries its port.
        const QUrl endpoint = _server.url("/app/apprequestinfos.php");
        _server.close();
        RecordingStatus status;
        status.record.setData(QStringLiteral("T"), QStringLiteral("M"), QStringLiteral("u"), true);
        // Setting the known values counts as a change too, so it is cleared away; whatever is
        // found later comes from the fetch.
        status.changes.clear();
        DataHandler handler(status.record, _network, endpoint.toString(), pictureFolder, _clock);
        QCoro::waitFor(handler.fetchStatus());
        QVERIFY(status.changes.empty());
        QCOMPARE(recordOf(status.record), QStringLiteral("T , M , u , true"));
    }

    void slowAnswerIsStillApplied()
    {
        // This delay is real time, while the polls follow the fake clock, so both further requests
        // leave before the first answer can arrive.
        _server.respondWith(
            CannedResponse{.body = R"({"text":"Late","aktivermod":"M","bildurl":"b","wunschbox":false})",
                           .delay = std::chrono::seconds(2)});
        RecordingStatus status;
        DataHandler handler(status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder,
                            _clock);
        handler.start();
        // Two further fetches go out while the first one waits.
        _clock.advance(2 * DataHandler::pollInterval);
        QCOMPARE(_network.requested.size(), 3);
        QVERIFY(status.changes.empty());
        // All three answers are alike, so there is one change however they arrive. The limit of
        // ten seconds leaves ample room above the two seconds of delay.
        QTRY_COMPARE_WITH_TIMEOUT(status.changes.size(), 1u, 10000);
        QCOMPARE(status.record.text(), QStringLiteral("Late"));
    }

    void staleAnswerIsDropped()
    {
        int requestCount = 0;
        // Answers by order of arrival: the first request gets the old moderator late, and later
        // ones get the new moderator at once.
        _server.setHandler([&](const RecordedRequest &) {
            ++requestCount;
            if (requestCount == 1) {
                return CannedResponse{.body = R"({"text":"T","aktivermod":"Old","bildurl":"b","wunschbox":false})",
                                      .delay = std::chrono::milliseconds(1500)};
            }
            return json(R"({"text":"T","aktivermod":"New","bildurl":"b","wunschbox":false})");
        });
        RecordingStatus status;
        DataHandler handler(status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder,
                            _clock);
        bool olderDone = false;
        auto older = handler.fetchStatus().then([&] { olderDone = true; });
        Q_UNUSED(older);
        // The older request must have reached the server before the newer one is sent; otherwise
        // the two could swap places and the newer fetch would get the old answer.
        QTRY_COMPARE(requestCount, 1);
        QCoro::waitFor(handler.fetchStatus());
        QCOMPARE(status.record.aktivermod(), QStringLiteral("New"));
        // Without this wait the second comparison would run before the late answer had come, and
        // would pass even if that answer were applied.
        QTRY_VERIFY_WITH_TIMEOUT(olderDone, 5000);
        QCOMPARE(status.record.aktivermod(), QStringLiteral("New"));
        QCOMPARE(status.changes.size(), 1u);
    }

    void unansweredRequestEndsAfterThirtySeconds()
    {
        // The server stays silent, so nothing but the handler's own timeout can end this fetch.
        _server.respondWith(CannedResponse{.body = {}, .neverAnswer = true});
        RecordingStatus status;
        DataHandler handler(status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder,
                            _clock);
        bool done = false;
        auto fetch = handler.fetchStatus().then([&] { done = true; });
        Q_UNUSED(fetch);
        QTRY_COMPARE(_server.requests().size(), 1);
        // One millisecond short of the limit the fetch must still be running; the next millisecond
        // ends it, with no real waiting for the timeout.
        _clock.advance(DataHandler::requestTimeout - 1ms);
        QVERIFY(!done);
        _clock.advance(1ms);
        QTRY_VERIFY(done);
        QVERIFY(status.changes.empty());
    }

    // A station that keeps failing is reported once at info level, and once when it answers again.
    void failingPollsAreReportedOnce()
    {
        // The handler keeps the address it was given, so the server has to come back on this same
        // port later.
        const quint16 port = _server.port();
        const QUrl endpoint = _server.url("/app/apprequestinfos.php");
        _server.close();
        RecordingStatus status;
        DataHandler handler(status.record, _network, endpoint.toString(), pictureFolder, _clock);
        StatusLog log;

        for (int poll = 0; poll < 3; ++poll) {
            QCoro::waitFor(handler.fetchStatus());
        }
        QCOMPARE(log.lines.size(), 1);
        QCOMPARE(log.lines.first().first, QtInfoMsg);
        QVERIFY2(log.lines.first().second.contains(QStringLiteral("cannot be fetched")),
                 qPrintable(log.lines.first().second));

        QVERIFY(_server.listen(port));
        _server.respondWith(json(R"({"text":"T","aktivermod":"M","bildurl":"b","wunschbox":false})"));
        // Two good polls in a row: the first reports the recovery and the second adds nothing, so
        // the log grows from one line to two.
        QCoro::waitFor(handler.fetchStatus());
        QCoro::waitFor(handler.fetchStatus());
        QCOMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines.last().first, QtInfoMsg);
        QVERIFY2(log.lines.last().second.contains(QStringLiteral("answered again")),
                 qPrintable(log.lines.last().second));

        // The server is reachable but its answer is unusable. That counts as a new failure after
        // the recovery and gives the third line, while the record keeps its single change from the
        // good polls.
        _server.respondWith(json("kein JSON"));
        QCoro::waitFor(handler.fetchStatus());
        QCOMPARE(log.lines.size(), 3);
        QCOMPARE(status.changes.size(), 1u);
    }

    // Also run under valgrind (test_datahandler_valgrind), where a reply that is deleted while
    // it still emits shows as an invalid access.
    void abortedPollsLeaveNothingBehind()
    {
        RecordingStatus status;
        // Held by pointer so that the handler can be destroyed in the middle of a poll.
        auto handler = std::make_unique<DataHandler>(
            status.record, _network, _server.url("/app/apprequestinfos.php").toString(), pictureFolder, _clock);

        // Cut off while the answer arrives, for its size.
        _server.respondWith(CannedResponse{.body = paddedStatus(4 * maxTextAnswerBytes), .omitContentLength = true});
        QCoro::waitFor(handler->fetchStatus());
        QVERIFY(status.changes.empty());

        // Aborted while it waits, since its handler goes.
        _server.respondWith(CannedResponse{.body = {}, .neverAnswer = true});
        bool ended = false;
        auto poll = handler->fetchStatus().then([&] { ended = true; });
        // The request of the first part counts as well, hence two. Only once this one has reached
        // the server is the poll really under way when its handler goes.
        QTRY_COMPARE(_server.requests().size(), 2);
        handler.reset();
        // No event loop runs between the reset and this check, so the destructor itself has to
        // bring the waiting poll to its end.
        QVERIFY(ended);
        QVERIFY(status.changes.empty());
        // Closing the socket and deleting the reply are left to the event loop, so both are waited
        // for and not checked at once.
        QTRY_COMPARE(_server.openConnections(), 0);
        QTRY_VERIFY(_network.findChildren<QNetworkReply *>().isEmpty());
    }

    // A station gone mad sends 100 MB as its status, as fast as the socket takes it: the poll
    // stops at the cap and hangs up, long before the rest has been sent.
    void aHundredMegabyteAnswerIsCutOffAtTheCap()
    {
        constexpr qint64 flood = 100 * 1024 * 1024;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        qint64 sent = 0;
        bool hungUp = false;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = server.nextPendingConnection();
            const QByteArray chunk(64 * 1024, ' ');
            // Fills the socket up to about 256 KiB (four chunks of 64 KiB) and returns; each
            // bytesWritten signal calls it again, so the flood goes on for as long as the other
            // side reads.
            const auto sendMore = [socket, chunk, &sent] {
                // Only as much as the socket takes, so the test holds no 100 MB either.
                while (sent < flood && socket->bytesToWrite() < 4 * chunk.size()) {
                    sent += socket->write(chunk);
                }
            };
            connect(socket, &QTcpSocket::readyRead, socket, [socket, sendMore] {
                socket->readAll();
                // Names no length, so the size cannot be refused from the headers. The brace
                // followed by spaces is a valid beginning of JSON, which leaves only the cap to
                // stop it.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n{");
                sendMore();
            });
            connect(socket, &QTcpSocket::bytesWritten, socket, sendMore);
            connect(socket, &QTcpSocket::disconnected, socket, [&hungUp] { hungUp = true; });
        });

        RecordingStatus status;
        DataHandler handler(status.record, _network,
                            QStringLiteral("http://127.0.0.1:%1/app/apprequestinfos.php").arg(server.serverPort()),
                            pictureFolder, _clock);
        // Runs an event loop until the fetch ends, which also lets the server's socket in this
        // same thread go on sending.
        QCoro::waitFor(handler.fetchStatus());
        QVERIFY(status.changes.empty());
        QTRY_VERIFY(hungUp);
        // Counts what was handed to the socket, including bytes in buffers that the handler never
        // read, so it may exceed the cap. A tenth of the flood, 10 MiB, leaves room for that.
        QVERIFY2(sent < flood / 10, QByteArray::number(sent));
    }

private:
    // The handlers are locals of the tests, so they are gone before the clock and the network they
    // were given.
    FakeClock _clock;
    RecordingNetwork _network;
    TestHttpServer _server;
};

QTEST_GUILESS_MAIN(TestDataHandler)
#include "test_datahandler.moc"
