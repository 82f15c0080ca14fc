#include "desktop/networkwatcher.h"
#include "desktop/wakewatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

namespace {
// Sends logind's sleep signal from a connection of its own, as logind would on the system bus.
void sendPrepareForSleep(QDBusConnection &sender, bool goingToSleep)
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << goingToSleep;
    QVERIFY(sender.send(signal));
}
} // namespace

// Runs on a private bus, where a connection of the test stands in for logind.
class TestReconnectTriggers : public QObject {
    Q_OBJECT

private slots:
    void wakeIsToldOnlyWhenLogindSaysTheComputerWoke()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QDBusConnection logind = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("logind"));
        QDBusConnection stranger =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));

        WakeWatcher watcher;
        QVERIFY(watcher.start(bus));
        QSignalSpy woke(&watcher, &WakeWatcher::woke);

        sendPrepareForSleep(logind, true);
        // The same signal from a sender that is not logind is no wake.
        sendPrepareForSleep(stranger, false);
        // Proving that the stranger's signal is no wake takes a real wait.
        QTest::qWait(300);
        QCOMPARE(woke.size(), 0);

        sendPrepareForSleep(logind, false);
        QTRY_COMPARE(woke.size(), 1);
        // Proving that no second wake follows takes a real wait.
        QTest::qWait(200);
        QCOMPARE(woke.size(), 1);

        QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }

    void withoutABusNothingIsWatched()
    {
        WakeWatcher watcher;
        QVERIFY(!watcher.start(QDBusConnection(QStringLiteral("never connected"))));
    }

    void theNetworkComesBackOnlyWhenItTurnsOnline_data()
    {
        using R = QNetworkInformation::Reachability;
        QTest::addColumn<R>("before");
        QTest::addColumn<R>("now");
        QTest::addColumn<bool>("cameOnline");
        QTest::newRow("disconnected to online") << R::Disconnected << R::Online << true;
        QTest::newRow("local to online") << R::Local << R::Online << true;
        QTest::newRow("site to online") << R::Site << R::Online << true;
        QTest::newRow("unknown to online") << R::Unknown << R::Online << true;
        QTest::newRow("online to online") << R::Online << R::Online << false;
        QTest::newRow("online to disconnected") << R::Online << R::Disconnected << false;
        QTest::newRow("disconnected to local") << R::Disconnected << R::Local << false;
    }

    void theNetworkComesBackOnlyWhenItTurnsOnline()
    {
        QFETCH(QNetworkInformation::Reachability, before);
        QFETCH(QNetworkInformation::Reachability, now);
        QFETCH(bool, cameOnline);
        QCOMPARE(NetworkWatcher::cameOnline(before, now), cameOnline);
    }
};

QTEST_GUILESS_MAIN(TestReconnectTriggers)
#include "test_reconnecttriggers.moc"
