#include "desktop/singleinstance.h"
#include "desktop/windowservice.h"
#include "integrations/mprisservice.h"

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
    bool ends(int timeoutMs)
    {
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    }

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
        WindowService window;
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
        // The token goes to the window, not into this program's environment, which other
        // threads read.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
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
            QDBusConnection holder =
                QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("holder"));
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

    // What reaches the window of an activation's platform_data: ids fit to go on to the X
    // server and the compositor, or nothing.
    void theLaunchIdsAreTakenWhenUsable_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<bool>("warned");
        const QString longest(SingleInstance::maxLaunchIdLength, QLatin1Char('x'));
        QTest::newRow("launcher id") << QVariant(QStringLiteral("host;42;7_TIME99")) << "host;42;7_TIME99" << false;
        QTest::newRow("missing") << QVariant() << "" << false;
        QTest::newRow("longest") << QVariant(longest) << longest << false;
        QTest::newRow("too long") << QVariant(longest + QLatin1Char('x')) << "" << true;
        QTest::newRow("empty") << QVariant(QString()) << "" << false;
        QTest::newRow("no string") << QVariant(42) << "" << true;
        QTest::newRow("NUL inside") << QVariant(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")) << "" << true;
        QTest::newRow("line break") << QVariant(QStringLiteral("a\nb")) << "" << true;
    }

    void theLaunchIdsAreTakenWhenUsable()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, taken);
        QFETCH(bool, warned);
        for (const QString &key : {QStringLiteral("desktop-startup-id"), QStringLiteral("activation-token")}) {
            QVariantMap platformData{{QStringLiteral("other"), QStringLiteral("kept apart")}};
            if (value.isValid()) {
                platformData.insert(key, value);
            }
            if (warned) {
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unusable"));
            }
            const LaunchActivation launch = SingleInstance::launchFrom(platformData);
            QCOMPARE(key == QLatin1String("desktop-startup-id") ? launch.startupId : launch.token, taken);
            QVERIFY((key == QLatin1String("desktop-startup-id") ? launch.token : launch.startupId).isEmpty());
        }
    }

    void objectPathFollowsTheId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "de.varnelradio.Player"
                                 << "/de/varnelradio/Player";
        QTest::newRow("dash") << "org.example.my-app"
                              << "/org/example/my_app";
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
