#include "desktop/trayservice.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThread>

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// A desktop's StatusNotifierWatcher with a host registered, as a panel that shows
// StatusNotifierItems gives one. It lives on a thread of its own: Qt asks it with blocking calls
// from the main thread.
class StandInWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    int registeredItems() const { return _registeredItems.loadRelaxed(); }

public slots:
    void RegisterStatusNotifierItem(const QString &) { _registeredItems.fetchAndAddRelaxed(1); }
    void RegisterStatusNotifierHost(const QString &) { }

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QAtomicInt _registeredItems;
};
} // namespace

// Where the desktop's tray is a StatusNotifierItem host, the tray service follows its watcher
// as it comes and goes on the session bus.
class TestTrayAvailability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display without an XEmbed tray");
        QVERIFY(_connection.isConnected());
        QVERIFY(_connection.registerObject(QStringLiteral("/StatusNotifierWatcher"), &_watcher,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                               | QDBusConnection::ExportAllSignals));
        // Moved with the helper the bus made for it as its child.
        _thread.start();
        _watcher.moveToThread(&_thread);
        QVERIFY(_connection.registerService(watcherService));
    }

    void cleanupTestCase()
    {
        _connection.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(_connection.name());
        _thread.quit();
        _thread.wait();
    }

    void followsTheWatcherOnTheBus()
    {
        TrayService tray;
        QSignalSpy changes(&tray, &TrayService::availableChanged);
        // No icon yet, so nothing shows one.
        QVERIFY(!tray.isAvailable());

        tray.createIcon(
            TrayIconOptions{.iconFile = QCoreApplication::applicationDirPath() + QStringLiteral("/app_icon.ico"),
                            .toolTip = QStringLiteral("VARNEL-RADIO Player")});
        QVERIFY(tray.isAvailable());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.last().first().toBool(), true);
        QTRY_VERIFY(_watcher.registeredItems() > 0);

        // The panel ends: its watcher leaves the bus.
        QVERIFY(_connection.unregisterService(watcherService));
        QTRY_COMPARE(changes.count(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
        QVERIFY(!tray.isAvailable());

        // It starts again.
        QVERIFY(_connection.registerService(watcherService));
        QTRY_COMPARE(changes.count(), 3);
        QCOMPARE(changes.last().first().toBool(), true);
        QVERIFY(tray.isAvailable());
    }

private:
    QThread _thread;
    StandInWatcher _watcher;
    QDBusConnection _connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stand-in-watcher"));
};

QTEST_MAIN(TestTrayAvailability)
#include "test_trayavailability.moc"
