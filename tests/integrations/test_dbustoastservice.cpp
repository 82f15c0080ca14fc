/*
 * Shows and closes toasts through DBusToastService while a FakeNotificationServer plays the
 * desktop's side on the bus. The tests compare what the server received with the toast that was
 * sent, then follow the way back: the server's signals have to come out as the service's own, and
 * its failures as typed errors. One server object serves all tests; init starts it, cleanup stops
 * and resets it, and a test sets capabilities or answers before it builds its service. The
 * service's calls are coroutines, which runToEnd turns into a TaskOutcome.
 */
#include "platform/dbustoastservice.h"
#include "fakenotificationserver.h"
#include "taskoutcome.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QGuiApplication>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {
// Passed in bare and in lower case; the app id hint is expected to carry it in upper case and
// braces, as the start of identity.
const QString guid = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
const QString identity = QStringLiteral("{3F2504E0-4F89-11D3-9A0C-0305E82C3301}\\VARNEL-RADIO\\player.exe");

// The texts hold what can go wrong on the way: the five characters markup escapes, an umlaut, and
// a space in the picture's path. The actions are a key followed by its label.
Toast sampleToast()
{
    return Toast{
        .title = QStringLiteral("Anna & Ben ist jetzt OnAir!"),
        .body = QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass"),
        .imagePath = QStringLiteral("/tmp/some folder/1700000000000.png"),
        .group = QStringLiteral("onair"),
        .tag = QStringLiteral("c232ab00-9414-11ec-b3c8-9f6bdeced846"),
        .actions = {QStringLiteral("default"), QStringLiteral("Anzeigen")},
    };
}

// No socket exists at this path, so the connection comes back unconnected. It has a name of its
// own and leaves the session bus connection alone.
QDBusConnection connectionWithoutBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus-socket"), QStringLiteral("no-bus"));
}
} // namespace

class TestDBusToastService : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(_server.start()); }

    void cleanup()
    {
        _server.stop();
        _server.reset();
    }

    void notifyCarriesTheWholeToast()
    {
        // The program names its desktop entry at start; the toast carries it.
        QGuiApplication::setDesktopFileName(QStringLiteral("de.varnelradio.Player"));
        DBusToastService service(guid);
        quint32 id = 0;
        // The coroutine reaches id and service through the lambda's captures, so the lambda has to
        // outlive it. As a temporary it lasts to the end of this statement, which includes the
        // whole of runToEnd.
        const TaskOutcome outcome = runToEnd([&]() -> QCoro::Task<> { id = co_await service.show(sampleToast()); }());
        QVERIFY(outcome.succeeded());

        QCOMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &received = _server.notifications().first();
        QCOMPARE(id, received.id);
        QCOMPARE(received.appName, QStringLiteral("VARNEL-RADIO Player"));
        // Zero asks for a new notification; any other id would replace the one that has it.
        QCOMPARE(received.replacesId, 0u);
        // The path goes out as a file URL, so its space becomes %20.
        QCOMPARE(received.appIcon, QStringLiteral("file:///tmp/some%20folder/1700000000000.png"));
        // The summary is plain text by the protocol; only the body may be read as markup.
        QCOMPARE(received.summary, QStringLiteral("Anna & Ben ist jetzt OnAir!"));
        QCOMPARE(received.body,
                 QStringLiteral("Rock &amp; &lt;b&gt;Roll&lt;/b&gt; &quot;live&quot; &#39;n&#39; Ölfass"));
        // This server announces no actions, so the toast's are left out.
        QVERIFY(received.actions.isEmpty());
        // Minus one leaves the time on screen to the server.
        QCOMPARE(received.expireTimeout, -1);

        const QVariantMap expectedHints{
            {QStringLiteral("desktop-entry"), QStringLiteral("de.varnelradio.Player")},
            {QStringLiteral("image-path"), QStringLiteral("file:///tmp/some%20folder/1700000000000.png")},
            {QStringLiteral("x-varnel-radio-app-id"), identity},
            {QStringLiteral("x-varnel-radio-group"), QStringLiteral("onair")},
            {QStringLiteral("x-varnel-radio-tag"), QStringLiteral("c232ab00-9414-11ec-b3c8-9f6bdeced846")},
        };
        // Comparing the whole map also catches a hint too many, not just a missing or wrong one.
        QCOMPARE(received.hints, expectedHints);
        for (const QVariant &hint : received.hints) {
            // The protocol types desktop-entry and image-path as strings, and the program's own
            // hints are held to the same.
            QCOMPARE(hint.metaType(), QMetaType::fromType<QString>());
        }
    }

    void aToastWithoutAPictureCarriesNoImageHint()
    {
        DBusToastService service(guid);
        Toast toast = sampleToast();
        toast.imagePath.clear();
        QVERIFY(runToEnd(service.show(toast)).succeeded());
        QCOMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &received = _server.notifications().first();
        // The picture goes out twice, as icon and as hint, so both have to be gone while the other
        // hints stay.
        QCOMPARE(received.appIcon, QString());
        QVERIFY(!received.hints.contains(QStringLiteral("image-path")));
        QCOMPARE(received.hints.value(QStringLiteral("x-varnel-radio-group")), QStringLiteral("onair"));
    }

    // Actions go only to a server that says it shows them; the listener's choice comes back
    // for whatever toast it was on, and the caller sorts out its own.
    void actionsGoOnlyToServersThatShowThem()
    {
        // Set before the service exists, so it holds whenever the service asks for it.
        _server.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
        DBusToastService service(guid);
        QSignalSpy invoked(&service, &ToastService::actionInvoked);
        quint32 id = 0;
        QVERIFY(runToEnd([&]() -> QCoro::Task<> { id = co_await service.show(sampleToast()); }()).succeeded());
        QCOMPARE(_server.notifications().first().actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen")}));

        emit _server.ActionInvoked(id, QStringLiteral("default"));
        // An id this service never got from show still comes through, as the service does not
        // filter.
        emit _server.ActionInvoked(id + 100, QStringLiteral("other"));
        // The signals travel over the bus and arrive only once the event loop runs, hence the
        // wait.
        QTRY_COMPARE(invoked.count(), 2);
        QCOMPARE(invoked.at(0), (QVariantList{id, QStringLiteral("default")}));
        QCOMPARE(invoked.at(1), (QVariantList{id + 100, QStringLiteral("other")}));
    }

    void bodyIsEscapedOnlyForServersThatReadMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");

        QTest::newRow("body-markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                     << QStringLiteral("Rock &amp; &lt;b&gt;Roll&lt;/b&gt; &quot;live&quot; &#39;n&#39; Ölfass");
        // Showing a body does not imply reading markup: with "body" alone, escapes would appear on
        // screen as typed, so the text goes unchanged.
        QTest::newRow("plain body") << QStringList{QStringLiteral("body")}
                                    << QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass");
        QTest::newRow("no capabilities") << QStringList{} << QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass");
    }

    void bodyIsEscapedOnlyForServersThatReadMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);

        _server.setCapabilities(capabilities);
        DBusToastService service(guid);
        QVERIFY(runToEnd(service.show(sampleToast())).succeeded());
        QCOMPARE(_server.notifications().size(), 1);
        QCOMPARE(_server.notifications().first().body, expectedBody);
    }

    void closeWithdrawsTheToastAndReportsIt()
    {
        DBusToastService service(guid);
        QSignalSpy closed(&service, &ToastService::closed);
        quint32 first = 0;
        quint32 second = 0;
        // The second toast is sent after the first has its id, so both are up at once and closing
        // one can be told from closing the other.
        QVERIFY(runToEnd([&]() -> QCoro::Task<> {
                    first = co_await service.show(sampleToast());
                    second = co_await service.show(sampleToast());
                }())
                    .succeeded());
        QVERIFY(first != second);

        QVERIFY(runToEnd(service.close(first)).succeeded());
        QCOMPARE(_server.closeRequests(), QList<quint32>{first});
        QCOMPARE(_server.shownIds(), QList<quint32>{second});
        // The report is a signal of its own and need not be there yet when close returns.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().value<quint32>(), first);

        // Taken down by the listener: reported the same way.
        _server.dismiss(second);
        QTRY_COMPARE(closed.size(), 2);
        QCOMPARE(closed.last().first().value<quint32>(), second);
    }

    void closingAnUnknownToastFails()
    {
        DBusToastService service(guid);
        // The server never gave out this id. A close that succeeded would leave no message, and
        // the search in the empty text below would fail the test.
        const TaskOutcome outcome = runToEnd(service.close(4711));
        QVERIFY(outcome.finished);
        QVERIFY(outcome.failureMessage().value_or("").find("CloseNotification failed") != std::string::npos);
    }

    // Without a bus, without a server, or with a server that never answers, every call ends in
    // a ToastServiceError, and never later than the call timeout. A missing bus or server is
    // told apart from a server that misbehaves.
    void failsInBoundedTimeWithoutAWorkingServer_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("unavailable");
        QTest::newRow("no bus") << QStringLiteral("no bus") << true;
        QTest::newRow("no server") << QStringLiteral("no server") << true;
        QTest::newRow("server never answers") << QStringLiteral("silent server") << false;
    }

    void failsInBoundedTimeWithoutAWorkingServer()
    {
        QFETCH(QString, situation);
        QFETCH(bool, unavailable);

        // The silent server is still reached over the working session bus; just its answers are
        // missing.
        const QDBusConnection connection = situation == u"no bus" ? connectionWithoutBus() : QDBusConnection::sessionBus();
        if (situation == u"no server") {
            _server.stop();
        } else if (situation == u"silent server") {
            _server.setAnswers(FakeNotificationServer::Answers::Never);
        }
        DBusToastService service(guid, connection, 500ms);

        // Both calls go to the same service, so close also runs after show has already failed on
        // it.
        for (const bool showing : {true, false}) {
            QElapsedTimer clock;
            clock.start();
            // The 20 seconds are an outer guard far above the service's 500 ms: a call that hangs
            // is reported by name instead of blocking the run.
            const TaskOutcome outcome = showing ? runToEnd(service.show(sampleToast()), 20s) : runToEnd(service.close(1), 20s);
            QVERIFY2(outcome.finished, showing ? "show hangs" : "close hangs");
            QVERIFY(outcome.failure);
            try {
                // Rethrown so that the handlers can sort it by type. The narrower one has to stand
                // first, or the general one would take its errors too.
                std::rethrow_exception(outcome.failure);
            } catch (const ToastServiceUnavailableError &) {
                QVERIFY2(unavailable, "a misbehaving server counted as no server");
            } catch (const ToastServiceError &) {
                QVERIFY2(!unavailable, "a missing server counted as a fault");
            } catch (...) {
                QFAIL("not a ToastServiceError");
            }
            // Generous: the timeout is half a second, the machine may be loaded.
            QVERIFY(clock.elapsed() < 15000);
        }
    }

    // The service goes while a call waits for its answer: the flow ends with an error once the
    // answer comes, without reading the service again.
    void aServiceThatGoesDuringACallEndsItsFlows()
    {
        // With no answer coming, the call is still open when the service is destroyed, and the 300
        // ms timeout is what ends it.
        _server.setAnswers(FakeNotificationServer::Answers::Never);
        auto service = std::make_unique<DBusToastService>(guid, QDBusConnection::sessionBus(), 300ms);
        auto outcome = std::make_shared<TaskOutcome>();
        // This flow outlives the statement, and the lambda object does not. So it captures
        // nothing: the task and the shared outcome are parameters, which the coroutine keeps in
        // its own frame. The shared pointer also keeps the outcome alive should the test return
        // early.
        [](QCoro::Task<quint32> flow, std::shared_ptr<TaskOutcome> result) -> QCoro::Task<> {
            try {
                co_await std::move(flow);
            } catch (...) {
                result->failure = std::current_exception();
            }
            result->finished = true;
        }(service->show(sampleToast()), outcome);
        // A QCoro task starts running when it is created, so show is already under way here.
        service.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 15000);
        // A flow that ended normally would also set finished; the stored exception is what tells
        // them apart.
        QVERIFY(outcome->failure);
    }

private:
    FakeNotificationServer _server;
};

// No QGuiApplication is created; setDesktopFileName is static and works without one.
QTEST_GUILESS_MAIN(TestDBusToastService)
#include "test_dbustoastservice.moc"
