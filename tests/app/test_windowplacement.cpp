#include "fakeclock.h"
#include "recordingurllauncher.h"
#include "settingsfile.h"
#include "xembedtray.h"

#include "app/windowplacement.h"
#include "core/displayname.h"
#include "desktop/trayservice.h"
#include "desktop/windowservice.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/optionrow.h"
#include "ui/material/switch.h"
#include "ui/settingspanel.h"
#include "ui/themeswitch.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {
// The window as start-up builds it, under a real window manager: the real window service with
// the root view as content, placed by the placement, with the tray service the desktop gives.
struct Shell {
    explicit Shell(PlayerSettings &prefs, WindowStart start = WindowStart::shown)
        : placement(std::make_unique<WindowPlacement>(windowService, tray, prefs, start, clock))
    {
        ui = new MainView(prefs, launcher, QUrl(QStringLiteral("https://station.example")), clock);
        QObject::connect(placement.get(), &WindowPlacement::closedForGood, [this] { ++closedForGood; });
        windowService.setContent(ui);
    }

    QWidget *window() const { return windowService.window(); }

    // Resizes the window, once the window service reports that size, and lets it rest.
    void resizeAndRest(QSize size)
    {
        window()->resize(size);
        QTRY_COMPARE(windowService.size(), QSizeF(size));
        clock.advance(WindowPlacement::sizeRestTime);
    }

    // Puts up the program's icon, as start-up does once the window is there.
    void askForTheTrayIcon()
    {
        tray.createIcon(
            TrayIconOptions{.iconFile = QCoreApplication::applicationDirPath() + QStringLiteral("/app_icon.ico"),
                            .toolTip = applicationDisplayName});
        placement->settleStartInTray();
    }

    // Shown by the placement's start, as the listener first sees it.
    void show()
    {
        QTRY_VERIFY_WITH_TIMEOUT(window()->isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(window(), 20000));
    }

    RecordingUrlLauncher launcher;
    int closedForGood = 0;
    FakeClock clock;
    WindowService windowService;
    TrayService tray;
    std::unique_ptr<WindowPlacement> placement;
    MainView *ui = nullptr;
};

QString storedValue(const QString &key)
{
    return SettingsFile::onDisk(key);
}

QSizeF storedSize()
{
    return QSizeF(storedValue(QStringLiteral("width")).toDouble(), storedValue(QStringLiteral("height")).toDouble());
}
} // namespace

// The window's size, maximised, minimised and hidden states, kept across starts, on an X display
// under openbox; trays come and go as the test starts and ends them.
class TestWindowPlacement : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display under a window manager");
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }

    void init()
    {
        SettingsFile::replace({});
        prefs = std::make_unique<PlayerSettings>();
    }

    void cleanup() { prefs.reset(); }

    void windowEventsStoreTheSize()
    {
        Shell shell(*prefs);
        shell.show();
        QWidget *window = shell.window();

        shell.resizeAndRest({1024, 730});
        QTRY_COMPARE(storedSize(), QSizeF(1024, 730));

        // Moving and focusing store nothing.
        SettingsFile::replace({});
        window->move(40, 30);
        window->activateWindow();
        // The window manager answers the move and the focus in its own time: proving that they
        // store nothing takes a real wait for it, and then past the rest.
        QTest::qWait(300);
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        QVERIFY(storedValue(QStringLiteral("width")).isEmpty());
        QVERIFY(storedValue(QStringLiteral("height")).isEmpty());

        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        QTRY_COMPARE(storedValue(QStringLiteral("width")), QStringLiteral("0"));
        QCOMPARE(storedValue(QStringLiteral("height")), QStringLiteral("0"));

        window->showNormal();
        QTRY_VERIFY(!window->isMaximized());
        // The window manager gives the window its size back after it ends the maximised state:
        // that size rests like any other.
        QTRY_COMPARE(shell.windowService.size(), QSizeF(1024, 730));
        shell.clock.advance(WindowPlacement::sizeRestTime);
        QTRY_COMPARE(storedSize(), QSizeF(shell.windowService.size()));

        shell.resizeAndRest({900, 725});
        QTRY_COMPARE(storedSize(), QSizeF(900, 725));
        SettingsFile::replace({});
        window->showMinimized();
        // What the window service reports for the minimised window.
        QTRY_VERIFY(!storedValue(QStringLiteral("height")).isEmpty());
        QCOMPARE(storedSize(), shell.windowService.size());
    }

    // Minimised from maximised (openbox reports the window as not maximised meanwhile), the
    // window is still the maximised one the listener left: 0 x 0 stays.
    void aMaximisedWindowMinimisedStaysStoredMaximised()
    {
        Shell shell(*prefs);
        shell.show();
        QWidget *window = shell.window();
        window->showMaximized();
        QTRY_COMPARE(storedSize(), QSizeF(0, 0));
        window->showMinimized();
        QTRY_VERIFY(window->isMinimized());
        // The window manager reports what minimising did in its own time: a real wait for it,
        // then past the rest of any size it reported.
        QTest::qWait(300);
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        QCOMPARE(storedSize(), QSizeF(0, 0));
    }

    // Dragging the window's edge resizes it many times; the size is stored once, after the last
    // resize has rested, or at once when the window closes or is maximised.
    void aBurstOfResizesIsStoredOnceItRests()
    {
        Shell shell(*prefs);
        shell.show();
        QWidget *window = shell.window();
        // Showing may resize the window; that rests and is stored like any other resize.
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        SettingsFile::replace({});
        QSignalSpy widths(&prefs->width, &RealSetting::changed);
        QSignalSpy heights(&prefs->height, &RealSetting::changed);

        for (int step = 1; step <= 5; ++step) {
            window->resize(800 + 40 * step, 720 + 4 * step);
            QTRY_COMPARE(shell.windowService.size(), QSizeF(800 + 40 * step, 720 + 4 * step));
        }
        // Until the last resize has rested: nothing stored yet, neither in the settings nor on disk.
        shell.clock.advance(WindowPlacement::sizeRestTime - 1ms);
        QCOMPARE(widths.count(), 0);
        QVERIFY(storedValue(QStringLiteral("width")).isEmpty());

        shell.clock.advance(1ms);
        QCOMPARE(widths.count(), 1);
        QCOMPARE(widths.first().first().toDouble(), 1000.0);
        QCOMPARE(heights.count(), 1);
        QCOMPARE(heights.first().first().toDouble(), 740.0);
        QTRY_COMPARE(storedValue(QStringLiteral("width")), QStringLiteral("1000"));
        QCOMPARE(storedValue(QStringLiteral("height")), QStringLiteral("740"));

        // Maximised right after a resize: 0 x 0 at once, and the resting size never follows.
        window->resize(1100, 730);
        QTRY_COMPARE(shell.windowService.size(), QSizeF(1100, 730));
        window->showMaximized();
        QTRY_VERIFY(window->isMaximized());
        QCOMPARE(prefs->width.value(), 0.0);
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        QCOMPARE(prefs->width.value(), 0.0);
        QCOMPARE(prefs->height.value(), 0.0);
        QTRY_COMPARE(storedValue(QStringLiteral("width")), QStringLiteral("0"));

        // Closed within the rest: the size is stored as the window closes.
        window->showNormal();
        QTRY_VERIFY(!window->isMaximized());
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        window->resize(1200, 735);
        QTRY_COMPARE(shell.windowService.size(), QSizeF(1200, 735));
        widths.clear();
        window->close();
        QCOMPARE(widths.count(), 1);
        QCOMPARE(prefs->width.value(), 1200.0);
        QCOMPARE(prefs->height.value(), 735.0);
        QTRY_COMPARE(storedValue(QStringLiteral("width")), QStringLiteral("1200"));
        // Nothing more is stored after the close, also past the rest.
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        QCOMPARE(widths.count(), 1);
    }

    // Without a write per change a failure shows at the write-back: it is logged, the window
    // keeps what the listener chose, and the file keeps what it held.
    void aFailedWriteBackKeepsTheWindowAsChosen()
    {
        prefs.reset();
        SettingsFile::replace({{"darkmode", true}, {"width", 1024.0}, {"height", 700.0}});
        prefs = std::make_unique<PlayerSettings>();
        Shell shell(*prefs);
        shell.show();
        // Showing stores no size, but a resize it caused rests: it is written now, not in the
        // middle of the failing writes below, where the clock stands still.
        shell.clock.advance(2 * WindowPlacement::sizeRestTime);
        const QVariantMap before = SettingsFile::onDisk();
        QCOMPARE(before.value("darkmode").toString(), QStringLiteral("true"));
        {
            SettingsFile::FailingWrites failing;
            // One write-back for the size, one for the theme.
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            emit shell.windowService.maximized();
            QCoreApplication::processEvents();
            Switch &control = shell.ui->themeSwitch().control();
            QTest::mouseClick(shell.window()->windowHandle(), Qt::LeftButton, {},
                              control.mapTo(shell.window(), control.rect().center()));
            QCoreApplication::processEvents();
        }
        QCOMPARE(SettingsFile::onDisk(), before);
        QTRY_VERIFY(!shell.ui->themeSwitch().control().isChecked());
        QVERIFY(!prefs->darkmode.value());
        QCOMPARE(prefs->width.value(), 0.0);
        QVERIFY(shell.window()->isVisible());
    }

    void closingFollowsTheOptionAndTheTray_data()
    {
        QTest::addColumn<QVariant>("minimizeWindow"); // invalid: absent
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<bool>("byKeyboard"); // Ctrl+W instead of the window's close button
        QTest::addColumn<QString>("outcome"); // "hidden", "minimised" or "ended"
        QTest::addColumn<bool>("flipped"); // the listener flips the option in the settings panel first
        QTest::newRow("option never stored, tray") << QVariant() << true << false << "hidden" << false;
        QTest::newRow("option on, tray") << QVariant(true) << true << false << "hidden" << false;
        QTest::newRow("option on, tray, Ctrl+W") << QVariant(true) << true << true << "hidden" << false;
        QTest::newRow("option never stored, no tray") << QVariant() << false << false << "minimised" << false;
        QTest::newRow("option on, no tray") << QVariant(true) << false << false << "minimised" << false;
        QTest::newRow("option on, no tray, Ctrl+W") << QVariant(true) << false << true << "minimised" << false;
        QTest::newRow("option off, tray") << QVariant(false) << true << false << "ended" << false;
        QTest::newRow("option off, no tray") << QVariant(false) << false << false << "ended" << false;
        QTest::newRow("option off, no tray, Ctrl+W") << QVariant(false) << false << true << "ended" << false;
        QTest::newRow("option off, flipped on, tray") << QVariant(false) << true << false << "hidden" << true;
        QTest::newRow("option off, flipped on, no tray") << QVariant(false) << false << false << "minimised" << true;
        QTest::newRow("option on, flipped off, tray") << QVariant(true) << true << false << "ended" << true;
        QTest::newRow("option on, flipped off, Ctrl+W") << QVariant(true) << false << true << "ended" << true;
    }

    // With the option on, closing keeps the program running: the window goes to the tray where
    // one shows the icon, and is minimised where none does (stock GNOME), so it never vanishes
    // while the music plays on. With the option off, closing ends the program.
    void closingFollowsTheOptionAndTheTray()
    {
        QFETCH(QVariant, minimizeWindow);
        QFETCH(bool, trayAvailable);
        QFETCH(bool, byKeyboard);
        QFETCH(QString, outcome);
        QFETCH(bool, flipped);
        SettingsFile::replace(minimizeWindow.isValid() ? QVariantMap{{"minimizeWindow", minimizeWindow}}
                                                       : QVariantMap{});
        PlayerSettings reopened;
        std::optional<XEmbedTray> desktopTray;
        if (trayAvailable) {
            desktopTray.emplace();
            QVERIFY(desktopTray->started());
        }
        // The tray of the row before has gone, or this row's has come.
        QTRY_COMPARE_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), trayAvailable, 30000);
        Shell shell(reopened);
        shell.show();
        // Until the icon is up, no tray shows it.
        QVERIFY(!shell.tray.isAvailable());
        shell.askForTheTrayIcon();
        QTRY_COMPARE_WITH_TIMEOUT(shell.tray.isAvailable(), trayAvailable, 30000);
        if (flipped) {
            OptionRow &option = shell.ui->settingsPanel().minimizeRow();
            QTest::mouseClick(shell.window()->windowHandle(), Qt::LeftButton, {},
                              option.mapTo(shell.window(), QPoint(20, option.height() / 2)));
        }
        QCOMPARE(reopened.minimizeOnClose.value(), outcome != u"ended");
        QSignalSpy closeRequests(&shell.windowService, &WindowService::closeRequested);

        if (byKeyboard) {
            QTest::keyClick(shell.window()->windowHandle(), Qt::Key_W, Qt::ControlModifier);
        } else {
            QCOMPARE(shell.window()->close(), outcome == u"ended");
        }
        QCOMPARE(closeRequests.count(), 1);
        QCOMPARE(shell.closedForGood, outcome == u"ended" ? 1 : 0);
        if (outcome == u"hidden") {
            QVERIFY(shell.window()->isHidden());
            QVERIFY(shell.windowService.isHidden());
        } else if (outcome == u"minimised") {
            QVERIFY(shell.window()->isVisible());
            QTRY_VERIFY(shell.window()->isMinimized());
            QVERIFY(!shell.windowService.isHidden());
        } else {
            QVERIFY(!shell.window()->isVisible());
            return;
        }
        shell.windowService.show();
        QVERIFY(shell.window()->isVisible());
        QTRY_VERIFY(!shell.window()->isMinimized());
    }

    // A tray that goes away (its host ended, the panel restarted) takes the way back to a
    // window hidden there: the window is put into the task list, minimised. A window on the
    // screen stays as it is, and a tray that comes back changes nothing.
    void aTrayThatGoesBringsTheHiddenWindowBack()
    {
        auto desktopTray = std::make_unique<XEmbedTray>();
        QVERIFY(desktopTray->started());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);
        Shell shell(*prefs);
        shell.show();
        shell.askForTheTrayIcon();
        QVERIFY(shell.tray.isAvailable());
        QWidget *window = shell.window();
        const auto trayComesAndGoes = [&shell, &desktopTray](bool comes) {
            if (comes) {
                desktopTray = std::make_unique<XEmbedTray>();
                QVERIFY(desktopTray->started());
            } else {
                desktopTray.reset();
            }
            QTRY_COMPARE_WITH_TIMEOUT(shell.tray.isAvailable(), comes, 30000);
        };

        trayComesAndGoes(false);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        trayComesAndGoes(true);

        // Hidden by closing, then by the tray's "Verstecken".
        QVERIFY(!window->close());
        QVERIFY(window->isHidden());
        trayComesAndGoes(false);
        QVERIFY(!window->isHidden());
        QTRY_VERIFY(window->isMinimized());
        QCOMPARE(shell.closedForGood, 0);

        shell.windowService.show();
        trayComesAndGoes(true);
        shell.windowService.hide();
        QVERIFY(window->isHidden());
        trayComesAndGoes(false);
        QTRY_VERIFY(window->isMinimized());
        QVERIFY(!window->isHidden());
    }

    void windowEventsAfterThePlacementWentReachNobody()
    {
        Shell shell(*prefs);
        shell.placement.reset();
        // A placement still listening would store 0 x 0 at once.
        emit shell.windowService.maximized();
        QCOMPARE(prefs->width.value(), 800.0);
        QVERIFY(storedValue(QStringLiteral("width")).isEmpty());
    }

private:
    std::unique_ptr<PlayerSettings> prefs;
};

QTEST_MAIN(TestWindowPlacement)
#include "test_windowplacement.moc"
