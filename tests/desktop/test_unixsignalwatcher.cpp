#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
// Generous: the child is sanitized in some runs, and a process that hangs would take minutes.
constexpr int endTimeout = 20000;
} // namespace

// A real process that watches SIGTERM and SIGINT: the first signal ends it in order; a second,
// while that end hangs or the event loop is stuck, ends it at once by the signal.
class TestUnixSignalWatcher : public QObject {
    Q_OBJECT

private slots:
    void endsOnTheFirstSignalAndAtOnceOnTheSecond_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("signalNumbers");
        QTest::addColumn<bool>("killed");
        QTest::newRow("SIGTERM, clean end") << QStringLiteral("clean") << QList<int>{SIGTERM} << false;
        QTest::newRow("SIGINT, clean end") << QStringLiteral("clean") << QList<int>{SIGINT} << false;
        QTest::newRow("SIGTERM twice, hanging end")
            << QStringLiteral("hanging") << QList<int>{SIGTERM, SIGTERM} << true;
        QTest::newRow("SIGINT then SIGTERM, hanging end")
            << QStringLiteral("hanging") << QList<int>{SIGINT, SIGTERM} << true;
        QTest::newRow("SIGTERM then SIGINT, stuck loop")
            << QStringLiteral("stuck") << QList<int>{SIGTERM, SIGINT} << true;
    }

    void endsOnTheFirstSignalAndAtOnceOnTheSecond()
    {
        QFETCH(QString, mode);
        QFETCH(QList<int>, signalNumbers);
        QFETCH(bool, killed);

        QProcess child;
        QByteArray output;
        const auto printed = [&child, &output](const QByteArray &line) {
            output += child.readAllStandardOutput();
            return output.contains(line);
        };
        child.start(QStringLiteral(SIGNAL_WATCHER_CHILD), {mode});
        QVERIFY(child.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(printed("ready"), endTimeout);

        QCOMPARE(::kill(pid_t(child.processId()), signalNumbers.first()), 0);
        if (mode == QLatin1String("stuck")) {
            // Two signals sent in one moment may merge into one: let the first arrive.
            QTest::qWait(500);
        } else {
            // The event loop has the first signal: the orderly end is under way.
            QTRY_VERIFY_WITH_TIMEOUT(printed("ending"), endTimeout);
        }
        if (signalNumbers.size() > 1) {
            QCOMPARE(child.state(), QProcess::Running);
            QCOMPARE(::kill(pid_t(child.processId()), signalNumbers.last()), 0);
        }
        // Polled rather than waited for: a child that ends at once may be gone already.
        QTRY_COMPARE_WITH_TIMEOUT(child.state(), QProcess::NotRunning, endTimeout);
        if (killed) {
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            QCOMPARE(child.exitCode(), signalNumbers.last());
        } else {
            QCOMPARE(child.exitStatus(), QProcess::NormalExit);
            QCOMPARE(child.exitCode(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestUnixSignalWatcher)
#include "test_unixsignalwatcher.moc"
