#include "integrations/mprisservice.h"
#include "platform/qtwindowservice.h"
#include "platform/singleinstance.h"

#include <QDBusConnectionInterface>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString applicationId = QStringLiteral("de.varnelradio.Player");

// The program itself, started as the desktop would start it.
struct ProgramRun {
    explicit ProgramRun(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(PLAYER_EXECUTABLE), {});
    }
    ~ProgramRun()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Runs this process's event loop meanwhile, so an instance in this process can answer.
    bool ends(int timeoutMs) { return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs); }

    QProcess process;
};

QStringList namesOnTheBus()
{
    return QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
}
} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
    }

    // The first instance here holds the name with its window hidden in the tray; the program
    // started a second time hands the desktop's tokens over, the window comes up, and the
    // second start ends with 0 without opening a player of its own.
    void aSecondStartShowsTheRunningWindowAndEnds()
    {
        SingleInstance first(applicationId);
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        QtWindowService window;
        window.setContent(new QLabel(QStringLiteral("Fenster")));
        first.showOnActivation(window);
        QSignalSpy activations(&first, &SingleInstance::activated);
        QVERIFY(!window.window()->isVisible());

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("token-42"));
        environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("startup-7"));
        ProgramRun second(environment);
        QVERIFY(second.ends(20000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);

        QCOMPARE(activations.count(), 1);
        QCOMPARE(activations.first().first().toMap(),
                 (QVariantMap{{QStringLiteral("activation-token"), QStringLiteral("token-42")},
                              {QStringLiteral("desktop-startup-id"), QStringLiteral("startup-7")}}));
        QVERIFY(window.window()->isVisible());
        // The token is where Qt's Wayland shell takes it from when the window asks to come forward.
        QCOMPARE(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-42"));
        QVERIFY(!namesOnTheBus().join(' ').contains(MprisService::busName));
    }

    // The program run twice: the second start ends with 0 and the first plays on as the one
    // player on the bus.
    void theProgramRunTwiceStaysOnePlayer()
    {
        ProgramRun first;
        QTRY_VERIFY_WITH_TIMEOUT(namesOnTheBus().contains(MprisService::busName), 20000);
        QVERIFY(namesOnTheBus().contains(applicationId));

        ProgramRun second;
        QVERIFY(second.ends(20000));
        QCOMPARE(second.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process.exitCode(), 0);
        QCOMPARE(first.process.state(), QProcess::Running);
        const QStringList players = namesOnTheBus().filter(QStringLiteral("org.mpris.MediaPlayer2."));
        QCOMPARE(players, QStringList{MprisService::busName});

        // The first one ends through its media controls, and gives both names back.
        QDBusMessage quit = QDBusMessage::createMethodCall(MprisService::busName, MprisService::objectPath,
                                                           MprisService::rootInterface, QStringLiteral("Quit"));
        QCOMPARE(QDBusConnection::sessionBus().call(quit).type(), QDBusMessage::ReplyMessage);
        QVERIFY(first.ends(20000));
        QCOMPARE(first.process.exitCode(), 0);
        QVERIFY(!namesOnTheBus().contains(applicationId));
    }

    // A start that cannot hand over runs on its own, as it always did.
    void aStartThatCannotHandOverRunsAlone()
    {
        {
            const QDBusConnection none = QDBusConnection::connectToBus(
                QStringLiteral("unix:path=/nonexistent/bus-socket"), QStringLiteral("no-bus"));
            SingleInstance instance(applicationId, none);
            QTest::ignoreMessage(QtInfoMsg, "No session bus: this start runs on its own");
            QCOMPARE(instance.claim(), SingleInstance::Start::Alone);
        }
        {
            // The name is held by something that does not answer Activate.
            QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
            QVERIFY(holder.registerService(applicationId));
            SingleInstance instance(applicationId);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The running player did not come forward"));
            QCOMPARE(instance.claim(), SingleInstance::Start::Alone);
            QVERIFY(holder.unregisterService(applicationId));
        }
    }

    // A first instance that goes gives the name back for the next start.
    void theNameGoesWithTheInstance()
    {
        {
            SingleInstance first(applicationId);
            QCOMPARE(first.claim(), SingleInstance::Start::First);
        }
        SingleInstance next(applicationId);
        QCOMPARE(next.claim(), SingleInstance::Start::First);
    }

    void objectPathFollowsTheId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "de.varnelradio.Player" << "/de/varnelradio/Player";
        QTest::newRow("dash") << "org.example.my-app" << "/org/example/my_app";
    }

    void objectPathFollowsTheId()
    {
        QFETCH(QString, id);
        QFETCH(QString, path);
        QCOMPARE(SingleInstance::objectPathFor(id), path);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
