/*
 * Runs httpGet and httpPost against a local canned server and checks how a request may end: with a
 * complete answer, with a network error, at the body cap, at its deadline, or by cancellation
 * through its RequestScope. Tests that only need the end await it through resultOf; those that act
 * on a request in flight attach a callback with then() and drive events themselves. Deadlines run
 * on a fake clock that moves only when a test advances it, while the network traffic takes real
 * time. The server, clock and network manager are shared by all tests, so init and cleanup bring
 * up and drain the server around each data row.
 */
#include "core/httprequest.h"
#include "fakeclock.h"
#include "taskoutcome.h"
#include "testhttpserver.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {
// The body limit in bytes used throughout; the rows sit on its edge, where 1000 bytes pass and
// 1001 fail.
constexpr qint64 cap = 1000;

// Runs a request to its end and hands back its result; nothing when it never ended.
std::optional<HttpResult> resultOf(QCoro::Task<HttpResult> request, std::chrono::milliseconds timeout = 20s)
{
    // Shared with the coroutine instead of captured by reference: should the flow outlive this
    // call after a timeout, it still writes into living memory. For the same reason the lambda
    // captures nothing and takes all it needs as parameters, which are kept in the coroutine's own
    // frame.
    auto result = std::make_shared<std::optional<HttpResult>>();
    const TaskOutcome outcome = runToEnd(
        [](QCoro::Task<HttpResult> flow, std::shared_ptr<std::optional<HttpResult>> into) -> QCoro::Task<> {
            *into = co_await std::move(flow);
        }(std::move(request), result),
        timeout);
    return outcome.succeeded() ? *result : std::nullopt;
}
} // namespace

// Lets a whole response be a column of a test's data table. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace and ahead of its first use.
Q_DECLARE_METATYPE(CannedResponse)

class TestHttpRequest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(_server.listen());
        // Tests count the recorded requests, so those of an earlier row must not be left over.
        _server.clearRequests();
    }

    void cleanup()
    {
        // Some tests have closed the server themselves by now, so this may be a second close.
        _server.close();
        // Every reply is released once its request has ended.
        QTRY_VERIFY(_network.findChildren<QNetworkReply *>().isEmpty());
    }

    void answersComeWithStatusTypeAndBody_data()
    {
        QTest::addColumn<CannedResponse>("response");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("complete");
        QTest::newRow("200") << CannedResponse{.contentType = "application/json", .body = R"({"a":1})"} << true << true;
        // Complete and ok are separate: the 404 page arrives whole, yet isOk() is false for it.
        QTest::newRow("404 page") << CannedResponse{.status = 404, .contentType = "text/html", .body = "<p>weg</p>"}
                                  << false << true;
        QTest::newRow("200, no length, up to the close")
            << CannedResponse{.contentType = "text/plain", .body = "bis zum Ende", .omitContentLength = true} << true
            << true;
    }

    void answersComeWithStatusTypeAndBody()
    {
        QFETCH(CannedResponse, response);
        QFETCH(bool, ok);
        QFETCH(bool, complete);
        _server.respondWith(response);
        RequestScope scope;

        const auto result =
            resultOf(httpGet(_network, _clock, QNetworkRequest(_server.url("/a")), {.maxBodyBytes = cap}, scope));
        QVERIFY(result);
        QCOMPARE(result->isOk(), ok);
        QCOMPARE(result->answeredCompletely(), complete);
        QCOMPARE(result->httpStatus, response.status);
        QCOMPARE(result->contentType, response.contentType);
        QCOMPARE(result->body, response.body);
        QCOMPARE(result->limitHit, HttpResult::Limit::None);
        QVERIFY(!result->cancelled);
    }

    void postSendsItsBody()
    {
        _server.respondWith({.contentType = "text/plain", .body = "Erfolgreich"});
        RequestScope scope;
        QNetworkRequest request(_server.url("/wunsch"));
        request.setRawHeader("Content-Type", "application/json");

        const auto result =
            resultOf(httpPost(_network, _clock, request, R"({"name":"A"})", {.maxBodyBytes = cap}, scope));
        QVERIFY(result && result->isOk());
        QCOMPARE(result->body, QByteArray("Erfolgreich"));
        QCOMPARE(_server.requests().size(), 1);
        QCOMPARE(_server.requests().first().method, QByteArray("POST"));
        QCOMPARE(_server.requests().first().body, QByteArray(R"({"name":"A"})"));
    }

    void noServerIsANetworkError()
    {
        // Built while the server still listens, so that the address names the port which close()
        // then gives up. Nothing answers there and the connection is refused.
        const QUrl address = _server.url("/a");
        _server.close();
        RequestScope scope;
        const auto result = resultOf(httpGet(_network, _clock, QNetworkRequest(address), {.maxBodyBytes = cap}, scope));
        QVERIFY(result);
        QCOMPARE(result->error, QNetworkReply::ConnectionRefusedError);
        // No answer means no status line, hence 0; failure() must still have a text to show.
        QCOMPARE(result->httpStatus, 0);
        QVERIFY(!result->answeredCompletely());
        QVERIFY(!result->failure().isEmpty());
    }

    // A byte every tenth of the deadline keeps the transfer busy, yet the request ends at the
    // deadline, and the connection with it.
    void aTricklingAnswerEndsAtTheDeadline()
    {
        _server.respondWith(
            {.contentType = "text/plain", .body = "a", .omitContentLength = true, .trickleInterval = 100ms});
        RequestScope scope;
        std::optional<HttpResult> result;
        auto request =
            httpGet(_network, _clock, QNetworkRequest(_server.url("/a")), {.maxBodyBytes = cap, .deadline = 1s}, scope)
                .then([&](HttpResult answer) { result = answer; });
        // httpGet has sent its request by the time it returns, so the reply is already a child of
        // the manager. Exactly one is found because cleanup waits until earlier replies are gone.
        const QList<QNetworkReply *> replies = _network.findChildren<QNetworkReply *>();
        QCOMPARE(replies.size(), 1);
        QSignalSpy arriving(replies.first(), &QNetworkReply::downloadProgress);
        // A byte arrives after each third of the deadline: the transfer is busy all along.
        for (int third = 0; third <= 3; ++third) {
            // Counted anew in each round, so the wait below needs fresh progress and cannot pass
            // on bytes seen earlier.
            const qsizetype arrived = arriving.size();
            QTRY_VERIFY(arriving.size() > arrived);
            QVERIFY(!result);
            // Integer division makes a third 333 ms. Three steps bring the clock to 999 ms, where
            // the last round still finds no result; the final 1 ms reaches the deadline of 1 s
            // exactly.
            _clock.advance(third < 3 ? std::chrono::milliseconds(1s) / 3 : 1ms);
        }
        QTRY_VERIFY(result);
        QCOMPARE(result->limitHit, HttpResult::Limit::Deadline);
        QVERIFY(!result->isOk());
        QVERIFY(!result->answeredCompletely());
        // The bytes that did arrive are dropped: a request cut off by a limit hands back no
        // partial body.
        QVERIFY(result->body.isEmpty());
        QTRY_COMPARE(_server.openConnections(), 0);
    }

    // However the body comes: with or without its length, and compressed, where Qt unpacks it
    // as it is read and tells neither its size nor, before the end, that it is there.
    void bodiesAboveTheCapFail_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("withLength");
        QTest::addColumn<bool>("compressed");
        QTest::addColumn<bool>("ok");
        QTest::newRow("at the cap") << cap << true << false << true;
        QTest::newRow("at the cap, no length") << cap << false << false << true;
        QTest::newRow("one byte above") << cap + 1 << true << false << false;
        QTest::newRow("one byte above, no length") << cap + 1 << false << false << false;
        QTest::newRow("far above, no length") << 200 * cap << false << false << false;
        QTest::newRow("compressed, at the cap, no length") << cap << false << true << true;
        QTest::newRow("compressed, one byte above") << cap + 1 << true << true << false;
        QTest::newRow("compressed, far above, no length") << 200 * cap << false << true << false;
    }

    void bodiesAboveTheCapFail()
    {
        QFETCH(qint64, size);
        QFETCH(bool, withLength);
        QFETCH(bool, compressed);
        QFETCH(bool, ok);
        // A run of one letter shrinks to far less than the cap when compressed, even at 200,000
        // bytes. The length of what is sent therefore gives no warning in the compressed rows, and
        // only counting the unpacked bytes can catch them.
        const QByteArray body(size, 'x');
        // A zlib stream is what HTTP calls deflate; qCompress puts the size in front of one.
        const QByteArray sent = compressed ? qCompress(body).mid(4) : body;
        _server.respondWith({.contentType = "image/png",
                             .body = sent,
                             .omitContentLength = !withLength,
                             .contentEncoding = compressed ? QByteArray("deflate") : QByteArray()});
        RequestScope scope;

        const auto result =
            resultOf(httpGet(_network, _clock, QNetworkRequest(_server.url("/a")), {.maxBodyBytes = cap}, scope));
        QVERIFY(result);
        QCOMPARE(result->isOk(), ok);
        // Hitting the cap also makes the answer incomplete, unlike an error status, whose page is
        // read to its end.
        QCOMPARE(result->answeredCompletely(), ok);
        QCOMPARE(result->limitHit, ok ? HttpResult::Limit::None : HttpResult::Limit::BodySize);
        QCOMPARE(result->body, ok ? body : QByteArray());
    }

    // A reply that has finished before its body is taken (an inline data: address, here) is
    // still held to the cap.
    void aBodyThatCameWithTheEndIsHeldToTheCapToo_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("at the cap") << cap << true;
        QTest::newRow("one byte above") << cap + 1 << false;
    }

    void aBodyThatCameWithTheEndIsHeldToTheCapToo()
    {
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        const QByteArray body(size, 'x');
        RequestScope scope;
        // The cap applies to the decoded bytes, not to the address: 1000 and 1001 bytes both
        // encode to 1336 base64 characters, yet only the first may pass.
        const auto result =
            resultOf(httpGet(_network, _clock, QNetworkRequest(QUrl("data:text/plain;base64," + body.toBase64())),
                             {.maxBodyBytes = cap}, scope));
        QVERIFY(result);
        QCOMPARE(result->limitHit, ok ? HttpResult::Limit::None : HttpResult::Limit::BodySize);
        QCOMPARE(result->body, ok ? body : QByteArray());
    }

    // The server announces more than the cap and then sends nothing: the request does not wait
    // for the body, it ends on the announcement.
    void anAnnouncedLengthAboveTheCapIsRefusedAtOnce()
    {
        _server.respondWith({.contentType = "image/png", .body = {}, .announcedLength = 10 * cap});
        RequestScope scope;
        // Real time, as nothing advances _clock in this test. The deadline of 10 s thus cannot be
        // what ends the request.
        QElapsedTimer clock;
        clock.start();

        const auto result = resultOf(httpGet(_network, _clock, QNetworkRequest(_server.url("/a")),
                                             {.maxBodyBytes = cap, .deadline = 10s}, scope));
        QVERIFY(result);
        QCOMPARE(result->limitHit, HttpResult::Limit::BodySize);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QTRY_COMPARE(_server.openConnections(), 0);
    }

    // cancel() ends what runs under the scope at once; a request started afterwards is not
    // touched, and neither is one under another scope.
    void cancelEndsTheRequestsStartedSoFar()
    {
        _server.setHandler([](const RecordedRequest &request) {
            return request.path == "/slow" ? CannedResponse{.body = {}, .neverAnswer = true}
                                           : CannedResponse{.contentType = "text/plain", .body = "da"};
        });
        RequestScope scope;
        RequestScope otherScope;
        std::optional<HttpResult> cancelled;
        std::optional<HttpResult> other;
        auto first = httpGet(_network, _clock, QNetworkRequest(_server.url("/slow")), {.maxBodyBytes = cap}, scope)
                         .then([&](HttpResult result) { cancelled = result; });
        // Its own deadline gives the test a way to end this request later, since the server never
        // answers it.
        auto untouched = httpGet(_network, _clock, QNetworkRequest(_server.url("/slow")),
                                 {.maxBodyBytes = cap, .deadline = 1s}, otherScope)
                             .then([&](HttpResult result) { other = result; });
        // Both requests must have reached the server, so that cancel() meets them in flight.
        QTRY_COMPARE(_server.requests().size(), 2);

        scope.cancel();
        // Checked without waiting: cancel() has delivered the result, callback included, before it
        // returns.
        QVERIFY(cancelled);
        QVERIFY(cancelled->cancelled);
        QVERIFY(cancelled->body.isEmpty());
        QVERIFY(!other);

        // The same scope again: cancelling is not a lasting state, so a scope can be reused for
        // new requests.
        const auto later =
            resultOf(httpGet(_network, _clock, QNetworkRequest(_server.url("/fast")), {.maxBodyBytes = cap}, scope));
        QVERIFY(later && later->isOk() && !later->cancelled);
        QCOMPARE(later->body, QByteArray("da"));
        QVERIFY(!other);
        // Ends the request that is still open before the locals its callback writes to go out of
        // scope. It also shows that the untouched request still keeps to its deadline.
        _clock.advance(1s);
        QTRY_VERIFY(other);
        QCOMPARE(other->limitHit, HttpResult::Limit::Deadline);
    }

    void theScopesEndCancelsItsRequests()
    {
        _server.respondWith({.body = {}, .neverAnswer = true});
        // Held by pointer so that the test can destroy the scope while its request is running.
        auto scope = std::make_unique<RequestScope>();
        std::optional<HttpResult> ended;
        auto request = httpGet(_network, _clock, QNetworkRequest(_server.url("/a")), {.maxBodyBytes = cap}, *scope)
                           .then([&](HttpResult result) { ended = result; });
        QTRY_COMPARE(_server.requests().size(), 1);
        scope.reset();
        // As with cancel(), the result is there as soon as the destructor has run, with no turn of
        // the event loop.
        QVERIFY(ended);
        QVERIFY(ended->cancelled);
        // The server learns of the closed connection through the event loop, so this one has to
        // wait.
        QTRY_COMPARE(_server.openConnections(), 0);
    }

private:
    QNetworkAccessManager _network;
    // Never reset between tests. That does no harm as long as deadlines count from a request's
    // start and not from a fixed time.
    FakeClock _clock;
    TestHttpServer _server;
};

// Networking and the QTRY waits need an event loop but no windows, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestHttpRequest)
#include "test_httprequest.moc"
