#include "app/windowstartup.h"
#include "platform/playersettings.h"
#include "platform/qtwindowservice.h"
#include "settingsfile.h"

#include <QApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

class TestWindowStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void opensAtTheStoredSize_data()
    {
        QTest::addColumn<QVariant>("storedWidth"); // invalid: absent
        QTest::addColumn<QVariant>("storedHeight");
        QTest::addColumn<QSize>("expectedSize");
        QTest::addColumn<bool>("expectMaximized");

        QTest::newRow("nothing stored") << QVariant() << QVariant() << QSize(800, 750) << false;
        QTest::newRow("1024 x 600") << QVariant(1024.0) << QVariant(600.0) << QSize(1024, 750) << false;
        QTest::newRow("500 x 500") << QVariant(500.0) << QVariant(500.0) << QSize(800, 750) << false;
        QTest::newRow("0 x 0, left maximised") << QVariant(0.0) << QVariant(0.0) << QSize(800, 750) << true;
        QTest::newRow("width 0, height 900") << QVariant(0.0) << QVariant(900.0) << QSize(800, 900) << true;
        QTest::newRow("negative zero") << QVariant(QStringLiteral("-0")) << QVariant(0.0) << QSize(800, 750) << true;
        QTest::newRow("not a number") << QVariant(QStringLiteral("wide")) << QVariant(QStringLiteral("tall"))
                                      << QSize(800, 750) << false;
        QTest::newRow("fractional") << QVariant(1200.5) << QVariant(800.25) << QSize(1200, 800) << false;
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

        QtWindowService windowService;
        const WindowStartupPlan plan = planWindowStartup(reopened);
        QCOMPARE(plan.options.size, expectedSize);
        QCOMPARE(plan.options.minimumSize, QSize(800, 750));
        QCOMPARE(plan.options.background, QColor::fromRgba(0xFF000000));
        QCOMPARE(plan.maximizeAfterShow, expectMaximized);

        startWindow(windowService, plan);
        QWidget *window = windowService.window();
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->size(), expectedSize);
        QCOMPARE(window->minimumSize(), QSize(800, 750));
        const QRect available = window->screen()->availableGeometry();
        // Centred, give or take the frame the platform draws around the window.
        const QPoint offCentre = window->frameGeometry().center() - available.center();
        QVERIFY2(offCentre.manhattanLength() <= 30, qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
        QVERIFY(!window->isMaximized());

        if (expectMaximized) {
            QTRY_VERIFY_WITH_TIMEOUT(window->isMaximized(), 2000);
        } else {
            QTest::qWait(800);
            QVERIFY(!window->isMaximized());
        }
    }

    // A listener may quit within half a second of the start. Kept last: the process ends right
    // after it, with the maximise still pending, and the sanitized run's leak check looks at
    // what that leaves behind.
    void endingBeforeTheMaximizeLeavesNothingBehind()
    {
        SettingsFile::replace({{"width", 0.0}, {"height", 0.0}});
        PlayerSettings reopened;
        QtWindowService windowService;
        startWindow(windowService, planWindowStartup(reopened));
        QTRY_VERIFY(windowService.window()->isVisible());
        QVERIFY(!windowService.window()->isMaximized());
    }
};

QTEST_MAIN(TestWindowStartup)
#include "test_windowstartup.moc"
