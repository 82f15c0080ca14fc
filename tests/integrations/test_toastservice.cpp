/*
 * Checks what a desktop toast service sends over D-Bus and how it behaves when the notification
 * server is missing, silent or broken. Tests run the service's coroutines to their end with
 * runToEnd, then compare what the fake server recorded with the toast that went in. Signals and
 * log messages arrive later through the event loop, so tests wait for those instead of reading
 * them at once. The fake server is shared: it is started before a test and stopped and reset after
 * it. One test leaves it aside and starts a private bus daemon, to get a server that is known but
 * cannot start.
 */
#include "categorylog.h"
#include "desktop/toastservice.h"
#include "fakenotificationserver.h"
#include "taskoutcome.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {
// The texts hold every character that markup escaping changes, plus an umlaut that must stay as it
// is. The path has a space, so a picture sent as a plain path differs from one sent as a URI. The
// actions are a pair: the key that comes back when chosen, then its label.
Toast sampleToast()
{
    return Toast{
        .title = QStringLiteral("Anna & Ben ist jetzt OnAir!"),
        .body = QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass"),
        .imagePath = QStringLiteral("/tmp/some folder/1700000000000.png"),
        .actions = {QStringLiteral("default"), QStringLiteral("Anzeigen")},
    };
}

// Connecting to a socket that does not exist throws nothing; it gives a connection object that is
// not connected, which is the state the service has to cope with.
QDBusConnection connectionWithoutBus()
{
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus-socket"), QStringLiteral("no-bus"));
}

// A session bus of its own that knows a notification server it cannot start: its service file
// names a program that ends at once. The bus goes with this object.
class BusWithABrokenServer {
public:
    // Empty once the bus listens; otherwise why it does not.
    QString start()
    {
        // An invalid temporary folder has no usable path, so the steps below would write elsewhere
        // or fail with a less telling message.
        if (!_folder.isValid()) {
            return _folder.errorString();
        }
        const QString services = _folder.filePath(QStringLiteral("services"));
        QFile serviceFile(services + QStringLiteral("/org.freedesktop.Notifications.service"));
        QFile config(_folder.filePath(QStringLiteral("bus.conf")));
        // The folder made here is the only service directory named, so the daemon finds no real
        // notification server installed on the machine. The open policy lets any client own names
        // and send messages.
        const QByteArray configText =
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
            "<auth>EXTERNAL</auth><servicedir>"
            + QFile::encodeName(services)
            + "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        // The order counts: the service file can only be opened once mkpath has made its folder,
        // and a write needs its file open. The first failing step skips the rest.
        if (!QDir().mkpath(services) || !serviceFile.open(QIODevice::WriteOnly)
            || serviceFile.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/false\n") < 0
            || !config.open(QIODevice::WriteOnly) || config.write(configText) != configText.size()) {
            return QStringLiteral("cannot write the bus's files in ") + _folder.path();
        }
        // Writes are buffered, so both files are closed before the daemon starts; otherwise it
        // could read them empty or cut short.
        serviceFile.close();
        config.close();
        // With --nofork the daemon stays the direct child of this QProcess, so the destructor's
        // kill reaches it. The address it prints is the only way to learn where it listens, since
        // the socket name is picked at run time.
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       QStringLiteral("--config-file=") + config.fileName()});
        // Waits up to 10 seconds for a complete line, with the event loop running, so that the
        // address is not read half written.
        if (!_daemon.waitForStarted() || !QTest::qWaitFor([this] { return _daemon.canReadLine(); }, 10000)) {
            return QStringLiteral("dbus-daemon does not tell its address: ") + _daemon.errorString()
                + QString::fromLocal8Bit(_daemon.readAllStandardError());
        }
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
        return {};
    }

    // Call it only after start() has returned an empty string; before that there is no address.
    // The fixed name means that only one such bus can be in use at a time within the process.
    QDBusConnection connection() const
    {
        return QDBusConnection::connectToBus(_address, QStringLiteral("broken-server-bus"));
    }

    // The named connection is dropped before the daemon dies, so the name is free for a later bus.
    // Waiting after the kill makes sure the process has ended before its QProcess and its folder
    // go.
    ~BusWithABrokenServer()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("broken-server-bus"));
        _daemon.kill();
        _daemon.waitForFinished();
    }

private:
    // Declared before the daemon and so destroyed after it: the configuration and service file
    // outlast the process that reads them.
    QTemporaryDir _folder;
    QProcess _daemon;
    QString _address;
};
} // namespace

class TestToastService : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(_server.start()); }

    // Runs after failed tests too. A test may have stopped the server itself, so stop() can come a
    // second time here. The reset lets the next test count its notifications from zero.
    void cleanup()
    {
        _server.stop();
        _server.reset();
    }

    void notifyCarriesTheWholeToast()
    {
        // The program names its desktop entry at start; the toast carries it.
        QGuiApplication::setDesktopFileName(QStringLiteral("de.varnelradio.Player"));
        ToastService service;
        quint32 id = 0;
        // The lambda is a coroutine that captures by reference, and its captures live in the
        // temporary lambda object. That object lasts until the end of this statement, and runToEnd
        // drives the task within it, so id is still reachable when the answer comes.
        const TaskOutcome outcome = runToEnd([&]() -> QCoro::Task<> { id = co_await service.show(sampleToast()); }());
        QVERIFY(outcome.succeeded());

        QCOMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &received = _server.notifications().first();
        QCOMPARE(id, received.id);
        QCOMPARE(received.appName, QStringLiteral("VARNEL-RADIO Player"));
        // Zero asks the server for a new toast instead of replacing one already shown.
        QCOMPARE(received.replacesId, 0u);
        QCOMPARE(received.appIcon, QStringLiteral("file:///tmp/some%20folder/1700000000000.png"));
        // The summary is plain text by the protocol; only the body may be read as markup.
        QCOMPARE(received.summary, QStringLiteral("Anna & Ben ist jetzt OnAir!"));
        // The ampersand has to be escaped before the other characters, or the one in &lt; would be
        // escaped again to &amp;lt;.
        QCOMPARE(received.body,
                 QStringLiteral("Rock &amp; &lt;b&gt;Roll&lt;/b&gt; &quot;live&quot; &#39;n&#39; Ölfass"));
        // This server announces no actions, so the toast's are left out.
        QVERIFY(received.actions.isEmpty());
        // Minus one leaves it to the server how long the toast stays.
        QCOMPARE(received.expireTimeout, -1);
    }

    // The hints are the ones servers read, each a string, and nothing else: a toast without a
    // picture carries no image hint, so the server shows its usual icon.
    void hintsAreOnlyThoseServersRead_data()
    {
        // Each row empties at most one source, and the hint belonging to it must then be absent,
        // not present with an empty value.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("desktopEntry");
        QTest::addColumn<QVariantMap>("expectedHints");

        const QString entry = QStringLiteral("de.varnelradio.Player");
        const QString picture = QStringLiteral("/tmp/some folder/1700000000000.png");
        const QString pictureUri = QStringLiteral("file:///tmp/some%20folder/1700000000000.png");
        QTest::newRow("picture") << picture << entry
                                 << QVariantMap{{QStringLiteral("desktop-entry"), entry},
                                                {QStringLiteral("image-path"), pictureUri}};
        QTest::newRow("no picture") << QString() << entry << QVariantMap{{QStringLiteral("desktop-entry"), entry}};
        QTest::newRow("no desktop entry")
            << picture << QString() << QVariantMap{{QStringLiteral("image-path"), pictureUri}};
    }

    void hintsAreOnlyThoseServersRead()
    {
        QFETCH(QString, picture);
        QFETCH(QString, desktopEntry);
        QFETCH(QVariantMap, expectedHints);

        const QString entryBefore = QGuiApplication::desktopFileName();
        QGuiApplication::setDesktopFileName(desktopEntry);
        // The desktop file name is global to the process. The guard restores it even when a
        // failing check returns early, so one row cannot affect the next.
        const auto restoreEntry = qScopeGuard([entryBefore] { QGuiApplication::setDesktopFileName(entryBefore); });
        ToastService service;
        Toast toast = sampleToast();
        toast.imagePath = picture;
        QVERIFY(runToEnd(service.show(toast)).succeeded());

        QCOMPARE(_server.notifications().size(), 1);
        const ReceivedNotification &received = _server.notifications().first();
        // Compares the whole map, so an extra hint fails the test just as a missing one does.
        QCOMPARE(received.hints, expectedHints);
        for (const QVariant &hint : received.hints) {
            QCOMPARE(hint.metaType(), QMetaType::fromType<QString>());
        }
        // Without a picture the lookup finds no key and gives an empty string, so the icon is
        // expected to be empty as well.
        QCOMPARE(received.appIcon, expectedHints.value(QStringLiteral("image-path")).toString());
    }

    // Actions go only to a server that says it shows them; the listener's choice comes back
    // for whatever toast it was on, and the caller sorts out its own.
    void actionsGoOnlyToServersThatShowThem()
    {
        // Set before the service exists, so the service finds these capabilities whenever it asks
        // for them.
        _server.setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
        ToastService service;
        QSignalSpy invoked(&service, &ToastService::actionInvoked);
        quint32 id = 0;
        QVERIFY(runToEnd([&]() -> QCoro::Task<> { id = co_await service.show(sampleToast()); }()).succeeded());
        QCOMPARE(_server.notifications().first().actions,
                 (QStringList{QStringLiteral("default"), QStringLiteral("Anzeigen")}));

        emit _server.ActionInvoked(id, QStringLiteral("default"));
        // No toast has this id: if the shown one is 1, this is 101. The service must pass it on
        // unchanged instead of filtering by the toasts it raised.
        emit _server.ActionInvoked(id + 100, QStringLiteral("other"));
        // The signals cross the bus, so they are waited for; the checks below also require them in
        // the order sent.
        QTRY_COMPARE(invoked.count(), 2);
        QCOMPARE(invoked.at(0), (QVariantList{id, QStringLiteral("default")}));
        QCOMPARE(invoked.at(1), (QVariantList{id + 100, QStringLiteral("other")}));
    }

    void bodyIsEscapedOnlyForServersThatReadMarkup_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("expectedBody");

        QTest::newRow("body-markup") << QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}
                                     << QStringLiteral(
                                            "Rock &amp; &lt;b&gt;Roll&lt;/b&gt; &quot;live&quot; &#39;n&#39; Ölfass");
        // A server that does not read markup would show the entities literally, so the text must
        // arrive untouched.
        QTest::newRow("plain body") << QStringList{QStringLiteral("body")}
                                    << QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass");
        QTest::newRow("no capabilities") << QStringList{} << QStringLiteral("Rock & <b>Roll</b> \"live\" 'n' Ölfass");
    }

    void bodyIsEscapedOnlyForServersThatReadMarkup()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, expectedBody);

        _server.setCapabilities(capabilities);
        ToastService service;
        QVERIFY(runToEnd(service.show(sampleToast())).succeeded());
        QCOMPARE(_server.notifications().size(), 1);
        QCOMPARE(_server.notifications().first().body, expectedBody);
    }

    void closeWithdrawsTheToastAndReportsIt()
    {
        ToastService service;
        QSignalSpy closed(&service, &ToastService::closed);
        quint32 first = 0;
        quint32 second = 0;
        // Both toasts stay up together, so closing the first can be seen to leave the second
        // alone.
        QVERIFY(runToEnd([&]() -> QCoro::Task<> {
                    first = co_await service.show(sampleToast());
                    second = co_await service.show(sampleToast());
                }())
                    .succeeded());
        QVERIFY(first != second);

        QVERIFY(runToEnd(service.close(first)).succeeded());
        QCOMPARE(_server.closeRequests(), QList<quint32>{first});
        QCOMPARE(_server.shownIds(), QList<quint32>{second});
        // The close call has been answered by now, but the closed signal is a separate message and
        // may come later.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().value<quint32>(), first);

        // Taken down by the listener: reported the same way.
        _server.dismiss(second);
        QTRY_COMPARE(closed.size(), 2);
        QCOMPARE(closed.last().first().value<quint32>(), second);
    }

    void closingAnUnknownToastFails()
    {
        ToastService service;
        const TaskOutcome outcome = runToEnd(service.close(4711));
        QVERIFY(outcome.finished);
        // Without a failure message value_or gives an empty text, in which the search finds
        // nothing, so the check fails cleanly.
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

        // Only the first situation needs a dead connection. The other two use the real session bus
        // and change the server that init() started.
        const QDBusConnection connection =
            situation == u"no bus" ? connectionWithoutBus() : QDBusConnection::sessionBus();
        if (situation == u"no server") {
            _server.stop();
        } else if (situation == u"silent server") {
            _server.setAnswers(FakeNotificationServer::Answers::Never);
        }
        ToastService service(connection, 500ms);
        // QtTest fails the row if this warning does not come. It is expected once, although both
        // show and close fail below.
        if (unavailable) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No notification server: ")));
        }

        for (const bool showing : {true, false}) {
            QElapsedTimer clock;
            clock.start();
            // The 20 seconds only stop a hanging call from blocking the run; they are longer than
            // the limit checked at the end of the loop.
            const TaskOutcome outcome =
                showing ? runToEnd(service.show(sampleToast()), 20s) : runToEnd(service.close(1), 20s);
            QVERIFY2(outcome.finished, showing ? "show hangs" : "close hangs");
            QVERIFY(outcome.failure);
            // The narrower error is caught first, because the handler for the general one would
            // take it too and hide the difference under test.
            try {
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

    // Without a server the log says so once, however many toasts come; they are dropped, not
    // kept. The next server to take the name gets the toasts from then on, and when it goes the
    // log says so once again.
    void aMissingServerIsToldOnceAndTheNextOneGetsTheToasts()
    {
        _server.stop();
        CategoryLog log("varnel.toasts");
        ToastService service;
        // One round: three toasts are lost, the server returns, and a fourth toast gets through.
        const auto toastsUntilTheServerIsBack = [&] {
            for (int toast = 0; toast < 3; ++toast) {
                const TaskOutcome outcome = runToEnd(service.show(sampleToast()));
                // The failure is checked before it is rethrown, since rethrowing a null exception
                // pointer is undefined.
                QVERIFY(outcome.finished && outcome.failure);
                QVERIFY_THROWS_EXCEPTION(ToastServiceUnavailableError, std::rethrow_exception(outcome.failure));
            }
            QVERIFY(_server.start());
            // Waits until the service has noticed the server, as a toast sent earlier could still
            // be dropped. The log covers both rounds, so the counts to match are 1 and 1 in the
            // first, 2 and 2 in the second.
            QTRY_COMPARE(log.of(QtInfoMsg).filter(QStringLiteral("A notification server appeared")).size(),
                         log.of(QtWarningMsg).size());
            QVERIFY(runToEnd(service.show(sampleToast())).succeeded());
        };

        toastsUntilTheServerIsBack();
        // A failed check inside the lambda returns only from the lambda, so the test has to stop
        // itself here.
        if (QTest::currentTestFailed()) {
            return;
        }
        QCOMPARE(log.of(QtWarningMsg).size(), 1);
        QVERIFY2(log.of(QtWarningMsg).first().contains(QStringLiteral("ServiceUnknown")),
                 qPrintable(log.of(QtWarningMsg).first()));
        // Four toasts were sent and one arrived: the three lost ones were not delivered late.
        QCOMPARE(_server.notifications().size(), 1);

        _server.stop();
        _server.reset();
        toastsUntilTheServerIsBack();
        if (QTest::currentTestFailed()) {
            return;
        }
        // One warning from each round, six lost toasts in all. The notification count is 1 again
        // because the reset cleared the first round's.
        QCOMPARE(log.of(QtWarningMsg).size(), 2);
        QCOMPARE(_server.notifications().size(), 1);
        QVERIFY(runToEnd(service.close(_server.notifications().first().id)).succeeded());
    }

    // A bus that knows a server but cannot start it has none to offer either: told once, and the
    // bus is not asked to start it for every toast.
    void aServerTheBusCannotStartCountsAsMissing()
    {
        BusWithABrokenServer bus;
        const QString failure = bus.start();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        CategoryLog log("varnel.toasts");
        // Made after the bus and so destroyed before it; the daemon outlives the service that
        // talks to it.
        ToastService service(bus.connection());
        for (int toast = 0; toast < 3; ++toast) {
            const TaskOutcome outcome = runToEnd(service.show(sampleToast()));
            QVERIFY(outcome.finished && outcome.failure);
            QVERIFY_THROWS_EXCEPTION(ToastServiceUnavailableError, std::rethrow_exception(outcome.failure));
        }
        const QStringList warnings = log.of(QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        // Only the start of the error name is checked, as the bus has several errors for a program
        // that fails to start.
        QVERIFY2(warnings.first().contains(QStringLiteral("org.freedesktop.DBus.Error.Spawn.")),
                 qPrintable(warnings.first()));
    }

    // The service goes while a call waits for its answer: the flow ends with an error once the
    // answer comes, without reading the service again.
    void aServiceThatGoesDuringACallEndsItsFlows()
    {
        _server.setAnswers(FakeNotificationServer::Answers::Never);
        // The short timeout is what ends the unanswered call, so the test need not wait for the
        // default one.
        auto service = std::make_unique<ToastService>(QDBusConnection::sessionBus(), 300ms);
        auto outcome = std::make_shared<TaskOutcome>();
        // This coroutine outlives the statement, while its lambda object does not. It therefore
        // captures nothing and takes the task and the shared outcome as parameters, which are kept
        // in the coroutine itself.
        [](QCoro::Task<quint32> flow, std::shared_ptr<TaskOutcome> result) -> QCoro::Task<> {
            try {
                co_await std::move(flow);
            } catch (...) {
                result->failure = std::current_exception();
            }
            result->finished = true;
        }(service->show(sampleToast()), outcome);
        // The call is still waiting here, so its flow resumes after the service is gone.
        service.reset();
        QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 15000);
        QVERIFY(outcome->failure);
    }

private:
    FakeNotificationServer _server;
};

// Runs without a GUI application, so no display is needed; the desktop file name used above is
// static and works without one.
QTEST_GUILESS_MAIN(TestToastService)
#include "test_toastservice.moc"
