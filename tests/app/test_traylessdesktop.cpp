#include "xembedtray.h"

#include "app/application.h"
#include "app/desktopservices.h"
#include "integrations/mprisservice.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

namespace {
bool servicesStarted()
{
    // The media controls go on the bus right after the tray icon.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName);
}
} // namespace

// The program on a desktop without a tray, as stock GNOME is: with "Fenster minimieren anstatt
// es zu schließen" on (the default), closing minimises the window instead of hiding it where
// nothing could bring it back. A tray that comes later takes the closed window, and when it
// goes, the window hidden there comes back minimised.
class TestTraylessDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display without a tray");
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                  QStringLiteral("player"))
            .clear();
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }

    void closingNeverLosesTheWindow()
    {
        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        QWidget *window = application.mainView().window();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
        // The default size less the room for a frame fits the laptop's 768 px.
        QCOMPARE(window->size(), QSize(800, 720));
        QVERIFY(window->screen()->availableGeometry().contains(window->geometry()));

        QVERIFY(!desktop.services().tray.isAvailable());
        QVERIFY(!window->close());
        QVERIFY(window->isMinimized());
        QVERIFY(!window->isHidden());
        desktop.window().show();
        QVERIFY(!window->isMinimized());

        // A tray comes: the window goes there when closed.
        XEmbedTray tray;
        QVERIFY(tray.started());
        QTRY_VERIFY_WITH_TIMEOUT(desktop.services().tray.isAvailable(), 30000);
        QVERIFY(!window->close());
        QTRY_VERIFY(window->isHidden());

        // The tray goes: the window comes back, minimised in the task list.
        tray.end();
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.services().tray.isAvailable(), 10000);
        QVERIFY(!window->isHidden());
        QVERIFY(window->isMinimized());
        QVERIFY(application.mainView().isVisible());
    }

    // Started in the tray (--hidden, as at login): without a tray the window comes up minimised
    // in the task list; with one it waits there unseen until the tray's "Öffnen". A window left
    // maximised comes back maximised either way, and the choice stays stored.
    void startingInTheTrayNeverLosesTheWindow_data()
    {
        QTest::addColumn<bool>("leftMaximised");
        QTest::newRow("normal") << false;
        QTest::newRow("left maximised") << true;
    }

    void startingInTheTrayNeverLosesTheWindow()
    {
        QFETCH(bool, leftMaximised);
        const auto storedSize = [leftMaximised](PlayerSettings &prefs) {
            if (leftMaximised) {
                prefs.width.set(0);
                prefs.height.set(0);
            }
        };
        QTRY_VERIFY_WITH_TIMEOUT(!servicesStarted(), 10000);
        {
            PlayerSettings prefs;
            storedSize(prefs);
            DesktopServices desktop;
            Application application(prefs, desktop.services(), WindowStart::inTray);
            QWidget *window = application.mainView().window();
            QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
            QVERIFY(!desktop.services().tray.isAvailable());
            QVERIFY(!window->isHidden());
            QVERIFY(window->isMinimized());
            QCOMPARE(window->windowState().testFlag(Qt::WindowMaximized), leftMaximised);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!servicesStarted(), 10000);

        XEmbedTray tray;
        QVERIFY(tray.started());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);
        PlayerSettings prefs;
        storedSize(prefs);
        {
            DesktopServices desktop;
            Application application(prefs, desktop.services(), WindowStart::inTray);
            QWidget *window = application.mainView().window();
            QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
            QVERIFY(desktop.services().tray.isAvailable());
            QVERIFY(window->isHidden());
            QMenu *menu = desktop.services().tray.contextMenu();
            QVERIFY(menu);
            QCOMPARE(menu->actions().first()->text(), QStringLiteral("Öffnen"));
            menu->actions().first()->trigger();
            QTRY_VERIFY(window->isVisible());
            QVERIFY(!window->isMinimized());
            QCOMPARE(window->isMaximized(), leftMaximised);
            if (!leftMaximised) {
                QCOMPARE(window->size(), QSize(800, 720));
            }
        }
        // What the window stored on its way out is what the next start opens.
        QCOMPARE(prefs.width.value() == 0, leftMaximised);
    }
};

QTEST_MAIN(TestTraylessDesktop)
#include "test_traylessdesktop.moc"
