#include "app/application.h"
#include "app/desktopservices.h"
#include "fakeportal.h"
#include "integrations/mprisservice.h"
#include "settingsfile.h"
#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/mainview.h"
#include "ui/material/switch.h"
#include "ui/themeswitch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {
enum class Portal { dark, light, noPreference, absent, wrongType, silent };

FakePortal::Answer answerOf(Portal portal)
{
    switch (portal) {
    case Portal::dark:
        return FakePortal::Answer::of(QVariant(uint(1)));
    case Portal::light:
        return FakePortal::Answer::of(QVariant(uint(2)));
    case Portal::noPreference:
        return FakePortal::Answer::of(QVariant(uint(0)));
    case Portal::wrongType:
        // Light, but as a signed number: not what the portal promises.
        return FakePortal::Answer::of(QVariant(qint32(2)));
    case Portal::silent:
        return FakePortal::Answer::silence();
    case Portal::absent:
        break;
    }
    return {};
}

bool servicesStarted()
{
    // They start right after the window's first frame; the media controls take their name.
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName);
}

// The whole program as it starts, against a desktop portal of the test's own on the bus.
struct Run {
    explicit Run(Portal portal)
        : fakePortal(answerOf(portal))
    {
        if (portal != Portal::absent) {
            QVERIFY(fakePortal.publish());
        }
        application = std::make_unique<Application>(prefs, desktop.services());
    }
    ~Run()
    {
        application.reset();
        // The next run takes the media controls' name again.
        QTRY_VERIFY(!servicesStarted());
    }

    MainView &view() { return application->mainView(); }

    // The theme as the listener meets it: the theme in force, the switch and the window's colours.
    void verifyTheme(bool dark)
    {
        QTRY_COMPARE(prefs.darkmode.value(), dark);
        QCOMPARE(view().themeSwitch().control().isChecked(), dark);
        QTRY_COMPARE_WITH_TIMEOUT(view().palette().color(QPalette::Window),
                                  (dark ? darkScheme() : lightScheme()).surface, 3000);
    }

    FakePortal fakePortal;
    PortalSync sync;
    PlayerSettings prefs;
    DesktopServices desktop;
    std::unique_ptr<Application> application;
};
} // namespace

Q_DECLARE_METATYPE(Portal)

// The desktop's light or dark preference, through the XDG desktop portal on a private session
// bus: it decides the theme until the listener flips the theme switch, and never delays the
// window.
class TestDesktopTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    void init() { SettingsFile::replace({}); }

    void theFirstStartFollowsTheDesktop_data()
    {
        QTest::addColumn<Portal>("portal");
        QTest::addColumn<QVariant>("stored"); // invalid: the listener never chose
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark desktop") << Portal::dark << QVariant() << true;
        QTest::newRow("light desktop") << Portal::light << QVariant() << false;
        QTest::newRow("no preference") << Portal::noPreference << QVariant() << true;
        QTest::newRow("no portal") << Portal::absent << QVariant() << true;
        QTest::newRow("a value of the wrong type") << Portal::wrongType << QVariant() << true;
        QTest::newRow("a portal that never answers") << Portal::silent << QVariant() << true;
        // A stored choice, also one from an earlier version, wins over every answer.
        QTest::newRow("dark desktop, light chosen") << Portal::dark << QVariant(false) << false;
        QTest::newRow("light desktop, dark chosen") << Portal::light << QVariant(true) << true;
        QTest::newRow("no preference, light chosen") << Portal::noPreference << QVariant(false) << false;
        QTest::newRow("no portal, light chosen") << Portal::absent << QVariant(false) << false;
        QTest::newRow("wrong type, light chosen") << Portal::wrongType << QVariant(false) << false;
        QTest::newRow("never answers, light chosen") << Portal::silent << QVariant(false) << false;
    }

    void theFirstStartFollowsTheDesktop()
    {
        QFETCH(Portal, portal);
        QFETCH(QVariant, stored);
        QFETCH(bool, dark);
        SettingsFile::replace(stored.isValid() ? QVariantMap{{"darkmode", stored}} : QVariantMap{});

        Run run(portal);
        // The window's first frame comes without waiting for the portal, also for one that
        // keeps the question unanswered.
        QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
        if (portal != Portal::absent) {
            QTRY_COMPARE(run.fakePortal.reads(), 1);
            QCOMPARE(run.fakePortal.held(), portal == Portal::silent ? 1 : 0);
            run.sync.waitFor(run.fakePortal);
        }
        run.verifyTheme(dark);

        // The desktop's preference is never stored as the listener's choice.
        run.prefs.flush();
        QCOMPARE(SettingsFile::onDisk().value("darkmode"), stored.isValid() ? QVariant(stored.toString()) : QVariant());
    }

    // While the listener has never flipped the switch, the window follows the desktop's changes
    // as they come; once flipped, the choice stays and is stored.
    void followsTheDesktopUntilTheListenerChooses()
    {
        Run run(Portal::dark);
        QTRY_VERIFY_WITH_TIMEOUT(servicesStarted(), 10000);
        run.sync.waitFor(run.fakePortal);
        run.verifyTheme(true);

        run.fakePortal.sendColorScheme(2);
        run.verifyTheme(false);
        // Back to no preference: the program's own default, dark.
        run.fakePortal.sendColorScheme(0);
        run.verifyTheme(true);
        run.fakePortal.sendColorScheme(2);
        run.verifyTheme(false);
        // Another setting of the portal changes nothing.
        run.fakePortal.sendChange(FakePortal::appearance, QStringLiteral("accent-color"), QVariant(uint(1)));
        run.sync.waitFor(run.fakePortal);
        run.verifyTheme(false);
        run.prefs.flush();
        QVERIFY(!SettingsFile::onDisk().contains("darkmode"));

        Switch &control = run.view().themeSwitch().control();
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.rect().center());
        run.verifyTheme(true);
        run.fakePortal.sendColorScheme(2);
        run.sync.waitFor(run.fakePortal);
        run.verifyTheme(true);
        run.prefs.flush();
        QCOMPARE(SettingsFile::onDisk().value("darkmode"), QVariant("true"));
    }
};

QTEST_MAIN(TestDesktopTheme)
#include "test_desktoptheme.moc"
