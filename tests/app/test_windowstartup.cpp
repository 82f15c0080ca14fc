#include "app/windowstartup.h"
#include "core/clock.h"
#include "desktop/windowservice.h"
#include "fakeclock.h"
#include "settingsfile.h"
#include "storage/playersettings.h"

#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <limits>

using namespace std::chrono_literals;

namespace {
// Screens as the window service reports them: what they leave to windows, in logical pixels.
const QRect laptop(0, 0, 1366, 768);
// The same laptop with a panel of 32 px along the top edge.
const QRect laptopWithPanel(0, 32, 1366, 736);
// 1920 x 1080 at 150 %.
const QRect scaledFullHd(0, 0, 1280, 720);
const QRect desktop(0, 0, 1600, 1000);
const QRect largeScreen(0, 0, 3200, 2000);
} // namespace

class TestWindowStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The stored size on each screen: used as far as it fits with the window's frame, the
    // default and the least size shrink to a screen that is lower, and what no window could
    // have had gives the default.
    void planFitsTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<double>("storedWidth");
        QTest::addColumn<double>("storedHeight");
        QTest::addColumn<QSize>("expectedSize");
        QTest::addColumn<QSize>("expectedMinimum");
        QTest::addColumn<bool>("expectMaximized");

        const double huge = 1e9;
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double infinity = std::numeric_limits<double>::infinity();
        struct Screen {
            const char *name;
            QRect available;
            // What a window may take there with room for its frame (16 px across, 48 px down).
            QSize room;
        };
        for (const Screen &screen :
             {Screen{"1366 x 768", laptop, {1350, 720}},
              Screen{"1366 x 768 with a panel", laptopWithPanel, {1350, 688}},
              Screen{"1280 x 720", scaledFullHd, {1264, 672}}, Screen{"1600 x 1000", desktop, {1584, 952}},
              Screen{"3200 x 2000", largeScreen, {3184, 1952}}}) {
            const QSize least = QSize(800, 750).boundedTo(screen.room);
            const auto row = [&](const char *stored) {
                return &QTest::newRow(qPrintable(
                    QStringLiteral("%1, %2").arg(QLatin1StringView(screen.name), QLatin1StringView(stored))));
            };
            *row("default") << screen.available << 800.0 << 750.0 << least << least << false;
            *row("1e9 x 1e9") << screen.available << huge << huge << least << least << false;
            *row("negative") << screen.available << -1.0 << -750.0 << least << least << false;
            *row("not a number") << screen.available << nan << nan << least << least << false;
            *row("infinite") << screen.available << infinity << -infinity << least << least << false;
            *row("0 x 0, left maximised") << screen.available << 0.0 << 0.0 << least << least << true;
            *row("width 0, height 700") << screen.available << 0.0 << 700.0 << least << least << true;
            *row("negative zero") << screen.available << -0.0 << 0.0 << least << least << true;
            *row("500 x 500") << screen.available << 500.0 << 500.0 << least << least << false;
            *row("1024 x 700") << screen.available << 1024.0 << 700.0 << QSize(1024, least.height()) << least << false;
            *row("1200.5 x 900.25") << screen.available << 1200.5 << 900.25
                                    << QSize(1200, 900).boundedTo(screen.room).expandedTo(least) << least << false;
            *row("2560 x 1440, from a larger screen")
                << screen.available << 2560.0 << 1440.0 << QSize(2560, 1440).boundedTo(screen.room) << least << false;
            *row("32768 x 32768") << screen.available << 32768.0 << 32768.0 << least << least << false;
        }
        // Nothing to measure (no screen yet): the stored size within what a window can be.
        QTest::newRow("no screen, 2560 x 1440")
            << QRect() << 2560.0 << 1440.0 << QSize(2560, 1440) << QSize(800, 750) << false;
        QTest::newRow("no screen, 1e9") << QRect() << huge << huge << QSize(800, 750) << QSize(800, 750) << false;
        // A screen lower than any frame: still a window of at least one pixel.
        QTest::newRow("tiny screen") << QRect(0, 0, 40, 40) << 800.0 << 750.0 << QSize(24, 1) << QSize(24, 1) << false;
    }

    void planFitsTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(double, storedWidth);
        QFETCH(double, storedHeight);
        QFETCH(QSize, expectedSize);
        QFETCH(QSize, expectedMinimum);
        QFETCH(bool, expectMaximized);

        PlayerSettings prefs;
        prefs.width.set(storedWidth);
        prefs.height.set(storedHeight);
        const WindowStartupPlan plan = planWindowStartup(prefs, available);
        QCOMPARE(plan.options.size, expectedSize);
        QCOMPARE(plan.options.minimumSize, expectedMinimum);
        QCOMPARE(plan.maximizeAfterShow, expectMaximized);
        QCOMPARE(plan.options.background, QColor::fromRgba(0xFF000000));
        QVERIFY(plan.options.centred);
        if (!available.isEmpty() && available.width() > 100) {
            // With its frame, the window lies on the screen.
            QRect framed = QRect(QPoint(0, 0), plan.options.size).marginsAdded(plan.options.frameAllowance);
            framed.moveCenter(available.center());
            QVERIFY(available.contains(framed));
        }
    }

    // The settings file as the program reads it, and the window the service makes from it on
    // the offscreen platform's screen of 800 x 800, narrower than the default size with a frame.
    void opensAtTheStoredSize_data()
    {
        QTest::addColumn<QVariant>("storedWidth"); // invalid: absent
        QTest::addColumn<QVariant>("storedHeight");
        QTest::addColumn<QSize>("expectedSize");
        QTest::addColumn<bool>("expectMaximized");

        QTest::newRow("nothing stored") << QVariant() << QVariant() << QSize(784, 750) << false;
        QTest::newRow("1e9 x 1e9") << QVariant(1e9) << QVariant(1e9) << QSize(784, 750) << false;
        QTest::newRow("500 x 500") << QVariant(500.0) << QVariant(500.0) << QSize(784, 750) << false;
        QTest::newRow("0 x 0, left maximised") << QVariant(0.0) << QVariant(0.0) << QSize(784, 750) << true;
        QTest::newRow("negative zero") << QVariant(QStringLiteral("-0")) << QVariant(0.0) << QSize(784, 750) << true;
        QTest::newRow("not a number") << QVariant(QStringLiteral("nan")) << QVariant(QStringLiteral("tall"))
                                      << QSize(784, 750) << false;
    }

    void opensAtTheStoredSize()
    {
        QFETCH(QVariant, storedWidth);
        QFETCH(QVariant, storedHeight);
        QFETCH(QSize, expectedSize);
        QFETCH(bool, expectMaximized);

        QVariantMap stored;
        if (storedWidth.isValid()) {
            stored.insert("width", storedWidth);
        }
        if (storedHeight.isValid()) {
            stored.insert("height", storedHeight);
        }
        SettingsFile::replace(stored);
        PlayerSettings reopened;

        FakeClock clock;
        WindowService windowService;
        const QRect available = windowService.availableGeometry();
        QCOMPARE(available, QRect(0, 0, 800, 800));
        const WindowStartupPlan plan = planWindowStartup(reopened, available);
        QCOMPARE(plan.options.size, expectedSize);
        QCOMPARE(plan.maximizeAfterShow, expectMaximized);

        startWindow(windowService, plan, WindowStart::shown, clock);
        QWidget *window = windowService.window();
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->size(), expectedSize);
        QCOMPARE(window->minimumSize(), expectedSize);
        // Centred with the room for a frame: the title bar's room above, a border's below.
        QCOMPARE(window->geometry(), QRect(QPoint(8, 41), expectedSize));
        QVERIFY(available.contains(window->geometry()));
        QVERIFY(!window->isMaximized());

        clock.advance(startMaximizeDelay - 1ms);
        QVERIFY(!window->isMaximized());
        clock.advance(1ms);
        QCOMPARE(window->isMaximized(), expectMaximized);
        clock.advance(1h);
        QCOMPARE(window->isMaximized(), expectMaximized);
    }

    // A listener may quit within half a second of the start. Kept last: the process ends right
    // after it, with the maximise still pending, and the sanitized run's leak check looks at
    // what that leaves behind.
    void endingBeforeTheMaximizeLeavesNothingBehind()
    {
        SettingsFile::replace({{"width", 0.0}, {"height", 0.0}});
        PlayerSettings reopened;
        WindowService windowService;
        startWindow(windowService, planWindowStartup(reopened, windowService.availableGeometry()), WindowStart::shown,
                    systemClock());
        QTRY_VERIFY(windowService.window()->isVisible());
        QVERIFY(!windowService.window()->isMaximized());
    }
};

QTEST_MAIN(TestWindowStartup)
#include "test_windowstartup.moc"
