/*
 * Checks how DesktopAppearance turns a desktop portal's answers and change signals into dark,
 * light or no preference. Where a test has a fake portal, it publishes it before start() is run to
 * its end, so the first read finds it; later signals are then checked through colorScheme() and
 * the count of colorSchemeChanged. A portal that fails, stays silent or is absent still lets
 * start() succeed, with no preference as the result. Portals and appearances are locals of their
 * test, so no state passes between tests.
 */
#include "desktop/desktopappearance.h"
#include "fakeportal.h"
#include "taskoutcome.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

using Scheme = DesktopAppearance::ColorScheme;

// What the portal's answers mean, on a private bus where the test runs the portal.
class TestDesktopAppearance : public QObject {
    Q_OBJECT

private slots:
    void theAnswerGivesTheScheme_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("nested");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Scheme>("scheme");
        QTest::newRow("dark, in a variant in a variant") << QVariant(uint(1)) << true << QString() << Scheme::dark;
        QTest::newRow("light, in a variant in a variant") << QVariant(uint(2)) << true << QString() << Scheme::light;
        QTest::newRow("dark, in one variant") << QVariant(uint(1)) << false << QString() << Scheme::dark;
        QTest::newRow("light, in one variant") << QVariant(uint(2)) << false << QString() << Scheme::light;
        QTest::newRow("no preference") << QVariant(uint(0)) << true << QString() << Scheme::noPreference;
        QTest::newRow("a scheme unknown yet") << QVariant(uint(3)) << true << QString() << Scheme::noPreference;
        QTest::newRow("a string") << QVariant(QStringLiteral("dark")) << true << QString() << Scheme::noPreference;
        // The type counts as well as the number: a signed 1 is no preference, while an unsigned 1
        // is dark.
        QTest::newRow("a signed number") << QVariant(qint32(1)) << true << QString() << Scheme::noPreference;
        QTest::newRow("the setting is unknown")
            << QVariant() << true << QStringLiteral("org.freedesktop.portal.Error.NotFound") << Scheme::noPreference;
    }

    void theAnswerGivesTheScheme()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, nested);
        QFETCH(QString, error);
        QFETCH(Scheme, scheme);
        // An error text takes precedence: the portal then fails the read and the row's value is
        // not used.
        FakePortal portal(error.isEmpty() ? FakePortal::Answer::of(value, nested) : FakePortal::Answer::failing(error));
        QVERIFY(portal.publish());

        DesktopAppearance appearance;
        QSignalSpy changes(&appearance, &DesktopAppearance::colorSchemeChanged);
        QVERIFY(runToEnd(appearance.start()).succeeded());
        // One question is enough for any of the rows; a failed read is not repeated.
        QCOMPARE(portal.reads(), 1);
        QCOMPARE(appearance.colorScheme(), scheme);
        // Told only when it differs from no preference, where it starts.
        QCOMPARE(changes.count(), scheme == Scheme::noPreference ? 0 : 1);
    }

    // A portal that keeps the question: the start ends at the deadline, without a preference.
    void aSilentPortalIsGivenUpAtTheDeadline()
    {
        FakePortal portal(FakePortal::Answer::silence());
        QVERIFY(portal.publish());
        DesktopAppearance appearance(QDBusConnection::sessionBus(), std::chrono::milliseconds(300));
        // The outer limit of 10 s lies far above the 300 ms deadline, so it is the appearance that
        // ends the wait, not runToEnd().
        const TaskOutcome outcome = runToEnd(appearance.start(), std::chrono::seconds(10));
        QVERIFY(outcome.succeeded());
        QCOMPARE(portal.held(), 1);
        QCOMPARE(appearance.colorScheme(), Scheme::noPreference);

        // Changes still come through.
        portal.sendColorScheme(2);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::light);
    }

    void withoutAPortalOrABusThereIsNoPreference()
    {
        DesktopAppearance appearance;
        QVERIFY(runToEnd(appearance.start()).succeeded());
        QCOMPARE(appearance.colorScheme(), Scheme::noPreference);

        // A connection name that was never opened yields a disconnected QDBusConnection, which
        // stands for a machine without a bus.
        DesktopAppearance busless(QDBusConnection(QStringLiteral("never connected")));
        QVERIFY(runToEnd(busless.start()).succeeded());
        QCOMPARE(busless.colorScheme(), Scheme::noPreference);
    }

    // Changes are followed: each one told once; another setting, or the same scheme again, is
    // no change; a value of the wrong type means no preference.
    void followsChanges()
    {
        FakePortal portal(FakePortal::Answer::of(QVariant(uint(1))));
        QVERIFY(portal.publish());
        DesktopAppearance appearance;
        QVERIFY(runToEnd(appearance.start()).succeeded());
        // Created after the start, so the step from no preference to dark is not counted.
        QSignalSpy changes(&appearance, &DesktopAppearance::colorSchemeChanged);
        PortalSync sync;

        // From dark, the first 2 gives light and one signal. The second 2 changes nothing, and the
        // last two differ from the watched setting in key or in namespace, so the count stays at
        // 1.
        portal.sendColorScheme(2);
        portal.sendColorScheme(2);
        portal.sendChange(FakePortal::appearance, QStringLiteral("accent-color"), QVariant(uint(1)));
        portal.sendChange(QStringLiteral("org.gnome.desktop.interface"), FakePortal::colorScheme, QVariant(uint(1)));
        sync.waitFor(portal);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.at(0).at(0).value<Scheme>(), Scheme::light);

        portal.sendChange(FakePortal::appearance, FakePortal::colorScheme, QVariant(QStringLiteral("light")));
        QTRY_COMPARE(appearance.colorScheme(), Scheme::noPreference);
        portal.sendColorScheme(1);
        QTRY_COMPARE(appearance.colorScheme(), Scheme::dark);
        // Light, no preference and dark again make three changes.
        QCOMPARE(changes.count(), 3);
    }
};

QTEST_GUILESS_MAIN(TestDesktopAppearance)
#include "test_desktopappearance.moc"
