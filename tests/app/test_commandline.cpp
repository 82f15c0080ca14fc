#include "desktop/singleinstance.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString applicationId = QStringLiteral("de.varnelradio.Player");
const QString usage = QStringLiteral("Usage: varnel-radio-player [options]\n"
                                     "The VARNEL-RADIO web radio player.\n"
                                     "\n"
                                     "Options:\n"
                                     "  -h, --help     Shows this help and ends.\n"
                                     "  -v, --version  Shows the version and ends.\n"
                                     "  --hidden       Starts in the tray without showing the window (minimised where\n"
                                     "                 there is no tray).\n");
const QString version = QStringLiteral("varnel-radio-player " PLAYER_VERSION "\n");

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program itself with the given arguments. This event loop runs meanwhile, so the instance
// here would notice an activation.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PLAYER_EXECUTABLE), arguments);
    Run run;
    if (!QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 20000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    if (program.exitStatus() == QProcess::NormalExit) {
        run.exitCode = program.exitCode();
    }
    run.out = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}
} // namespace

// The command line of the real program beside a running instance on a private bus: --help and
// --version answer and end, an unknown option ends with the usage, and none of them reaches
// the running one.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("XDG_ACTIVATION_TOKEN");
        qunsetenv("DESKTOP_STARTUP_ID");
        QVERIFY(_running.claim() == SingleInstance::Start::First);
    }

    void answersAndEnds_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<int>("activations");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString() << 0;
        QTest::newRow("-h") << QStringList{"-h"} << 0 << usage << QString() << 0;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString() << 0;
        QTest::newRow("-v") << QStringList{"-v"} << 0 << version << QString() << 0;
        QTest::newRow("help beside an unknown option")
            << QStringList{"--bogus", "--help"} << 0 << usage << QString() << 0;
        QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                                 << QStringLiteral("Unknown option 'bogus'.\n\n") + usage << 0;
        QTest::newRow("-bogus beside Qt's own") << QStringList{"-platform", "offscreen", "-bogus"} << 2 << QString()
                                                << QStringLiteral("Unknown option 'bogus'.\n\n") + usage << 0;
        // Qt's own options are Qt's: this start runs, finds the running one and hands over.
        QTest::newRow("Qt's -platform") << QStringList{"-platform", "offscreen"} << 0 << QString() << QString() << 1;
        // The start at login, while one runs already: it hands over as any other start.
        QTest::newRow("--hidden") << QStringList{"--hidden", "-platform", "offscreen"} << 0 << QString() << QString()
                                  << 1;
    }

    void answersAndEnds()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(int, activations);
        QSignalSpy activated(&_running, &SingleInstance::activated);

        const Run run = runProgram(arguments, QProcessEnvironment::systemEnvironment());
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
        QCOMPARE(activated.count(), activations);
    }

    // The command line is answered before the toolkit starts: an answer or a refusal needs no
    // display, where the program itself could not start.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("--bogus") << QStringList{"--bogus"} << 2 << QString()
                                 << QStringLiteral("Unknown option 'bogus'.\n\n") + usage;
        QTest::newRow("-bogus after Qt's -style") << QStringList{"-style", "fusion", "-bogus"} << 2 << QString()
                                                  << QStringLiteral("Unknown option 'bogus'.\n\n") + usage;
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

        const Run run = runProgram(arguments, environment);
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
    }

    // Without a display the program itself cannot start: the cases above are answered before it
    // tries.
    void startingNeedsADisplay()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        const Run run = runProgram({}, environment);
        QVERIFY(run.exitCode != 0);
        QVERIFY(run.err.contains(QStringLiteral("could not connect to display")));
    }

    // None of them took a name on the bus.
    void cleanup()
    {
        const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
        QVERIFY(names.filter(QStringLiteral("org.mpris.MediaPlayer2.")).isEmpty());
    }

private:
    SingleInstance _running{applicationId};
};

QTEST_MAIN(TestCommandLine)
#include "test_commandline.moc"
