#include "commandoutput.h"
#include "settingsfile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {
const QString mediaControlsName = QStringLiteral("org.mpris.MediaPlayer2.varnelradio");

// The program itself on the X display, with its output kept for the test.
class ProgramRun {
public:
    explicit ProgramRun(const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        _process.setProcessEnvironment(environment);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start(QStringLiteral(PLAYER_EXECUTABLE), arguments);
    }
    ~ProgramRun()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished();
        }
    }

    QProcess &process() { return _process; }
    qint64 pid() const { return _process.processId(); }

    // Ends as the program ends by itself: nothing killed it, and it said it went well.
    bool endedCleanly()
    {
        return QTest::qWaitFor([this] { return _process.state() == QProcess::NotRunning; }, 30000)
            && _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0;
    }

private:
    QProcess _process;
};

// The program's main window, mapped or not, found by its process and its title.
QString windowOf(qint64 pid)
{
    return commandOutput(QStringLiteral("xdotool"),
                         {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                          QString::number(pid), QStringLiteral("--name"), QStringLiteral("^VARNEL-RADIO Player$")})
        .section(QLatin1Char('\n'), 0, 0)
        .trimmed();
}

QString windowProperty(const QString &window, const QString &name)
{
    return commandOutput(QStringLiteral("xprop"), {QStringLiteral("-id"), window, name});
}

// WM_STATE as the window manager set it ("Normal", "Iconic"); empty while it manages no such
// window (not mapped yet, or withdrawn).
QString windowState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("window state: (\\w+)"));
    return state.match(windowProperty(window, QStringLiteral("WM_STATE"))).captured(1);
}

// The state the window asks to be mapped in, from WM_HINTS ("Normal", "Iconic"); empty when it
// asks for none.
QString initialState(const QString &window)
{
    static const QRegularExpression state(QStringLiteral("Initial state is (\\w+) State"));
    return state.match(windowProperty(window, QStringLiteral("WM_HINTS"))).captured(1);
}

bool maximised(const QString &window)
{
    const QString states = windowProperty(window, QStringLiteral("_NET_WM_STATE"));
    return states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"))
        && states.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"));
}

// Where the window's content lies on the screen (xdotool's getwindowgeometry counts the frame in
// twice under a reparenting window manager; xwininfo does not).
QRect clientGeometry(const QString &window)
{
    const QString text = commandOutput(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const auto value = [&text](const QString &name) {
        const QRegularExpression line(QStringLiteral("\\b") + name + QStringLiteral(":\\s+(-?\\d+)"));
        return line.match(text).captured(1).toInt();
    };
    return QRect(value(QStringLiteral("Absolute upper-left X")), value(QStringLiteral("Absolute upper-left Y")),
                 value(QStringLiteral("Width")), value(QStringLiteral("Height")));
}

bool servicesStarted()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(mediaControlsName);
}
} // namespace

// The whole program as the window manager sees it, on a 1366 x 768 screen under openbox without a
// tray, as on stock GNOME: WM_STATE and WM_HINTS read with xprop, the settings file read back
// once the program has ended.
class TestWindowManager : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display under openbox");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init() { SettingsFile::replace({}); }

    // --hidden, as the autostart entry starts the program at login: with no tray to wait in,
    // the window is mapped iconic, into the task list, and never pops up, not even for a moment.
    void startingInTheBackgroundMapsTheWindowIconic()
    {
        ProgramRun program({QStringLiteral("--hidden")});
        QVERIFY(program.process().waitForStarted());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = windowOf(program.pid())).isEmpty(), 30000);
        QStringList statesSeen;
        const auto watch = [&] {
            const QString state = windowState(window);
            if (!state.isEmpty() && (statesSeen.isEmpty() || statesSeen.last() != state)) {
                statesSeen.append(state);
            }
        };
        QVERIFY(QTest::qWaitFor(
            [&] {
                watch();
                return servicesStarted();
            },
            30000));
        // Past the start: nothing that comes later shows the window either.
        QDeadlineTimer settled(1500);
        while (!settled.hasExpired()) {
            watch();
            QTest::qWait(50);
        }
        QCOMPARE(statesSeen, QStringList{QStringLiteral("Iconic")});
        QCOMPARE(initialState(window), QStringLiteral("Iconic"));

        // From the task list the window comes up as any other.
        commandOutput(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), window});
        QTRY_COMPARE_WITH_TIMEOUT(windowState(window), QStringLiteral("Normal"), 10000);
        program.process().terminate();
        QVERIFY(program.endedCleanly());
    }

    void aMaximisedWindowStaysMaximised_data()
    {
        QTest::addColumn<bool>("storedMaximised"); // else maximised by a double click on the title bar
        QTest::addColumn<bool>("byKeys"); // Ctrl+Q, else SIGTERM as the session sends at logout
        QTest::newRow("stored 0 x 0, Ctrl+Q") << true << true;
        QTest::newRow("stored 0 x 0, SIGTERM") << true << false;
        QTest::newRow("double click, Ctrl+Q") << false << true;
        QTest::newRow("double click, SIGTERM") << false << false;
    }

    // A window the listener left maximised is stored as 0 x 0 whichever way the program ends,
    // and the next start opens it maximised.
    void aMaximisedWindowStaysMaximised()
    {
        QFETCH(bool, storedMaximised);
        QFETCH(bool, byKeys);
        if (storedMaximised) {
            SettingsFile::replace({{"width", 0.0}, {"height", 0.0}});
        }
        {
            ProgramRun program;
            QVERIFY(program.process().waitForStarted());
            QString window;
            QTRY_VERIFY_WITH_TIMEOUT(!(window = windowOf(program.pid())).isEmpty(), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(windowState(window), QStringLiteral("Normal"), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 30000);
            if (!storedMaximised) {
                QVERIFY(!maximised(window));
                // On the title bar's label, clear of the icon on its left and the buttons on its
                // right.
                const QRect client = clientGeometry(window);
                QVERIFY(client.isValid());
                commandOutput(QStringLiteral("xdotool"),
                              {QStringLiteral("mousemove"), QString::number(client.center().x()),
                               QString::number(client.top() - 8), QStringLiteral("click"), QStringLiteral("--repeat"),
                               QStringLiteral("2"), QStringLiteral("1")});
            }
            QTRY_VERIFY_WITH_TIMEOUT(maximised(window), 10000);
            // The window has taken the screen, and the listener looks at it a moment.
            QTest::qWait(1000);

            if (byKeys) {
                commandOutput(QStringLiteral("xdotool"),
                              {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
                commandOutput(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")});
            } else {
                program.process().terminate();
            }
            QVERIFY(program.endedCleanly());
        }
        const QVariantMap stored = SettingsFile::onDisk();
        QCOMPARE(stored.value(QStringLiteral("width")).toString(), QStringLiteral("0"));
        QCOMPARE(stored.value(QStringLiteral("height")).toString(), QStringLiteral("0"));

        ProgramRun next;
        QVERIFY(next.process().waitForStarted());
        QString window;
        QTRY_VERIFY_WITH_TIMEOUT(!(window = windowOf(next.pid())).isEmpty(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(maximised(window), 30000);
        next.process().terminate();
        QVERIFY(next.endedCleanly());
    }
};

QTEST_GUILESS_MAIN(TestWindowManager)
#include "test_windowmanager.moc"
