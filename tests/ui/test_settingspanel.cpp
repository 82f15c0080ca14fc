#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/material/optionrow.h"
#include "ui/settingspanel.h"
#include "uitestsupport.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace UiTest;

namespace {
// The two options as the settings hold them and as the panel shows them.
using Options = std::pair<bool, bool>;

Options held(const PlayerSettings &prefs)
{
    return {prefs.notificationsEnabled.value(), prefs.minimizeOnClose.value()};
}

// The panel in a window of its own, with the changes of the two settings it shows.
struct Panel {
    explicit Panel(PlayerSettings &prefs, int width = 760)
        : notificationChanges(&prefs.notificationsEnabled, &BoolSetting::changed)
        , minimizeChanges(&prefs.minimizeOnClose, &BoolSetting::changed)
    {
        window.setPalette(paletteFor(darkTheme()));
        window.setAutoFillBackground(true);
        settings = new SettingsPanel(prefs, &window);
        settings->resize(width, settings->heightForWidth(width));
        window.resize(settings->size());
    }

    Options shown() const { return {settings->notificationRow().isChecked(), settings->minimizeRow().isChecked()}; }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        hoverAway(&window);
    }

    QSignalSpy notificationChanges;
    QSignalSpy minimizeChanges;
    QWidget window;
    SettingsPanel *settings = nullptr;
};
} // namespace

class TestSettingsPanel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        storeSettings({});
        prefs = std::make_unique<PlayerSettings>();
    }

    void cleanup() { prefs.reset(); }

    void showsTheStoredOptions_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("notifications");
        QTest::addColumn<bool>("minimize");
        QTest::newRow("nothing stored") << QVariantMap{} << true << true;
        QTest::newRow("notifications off") << QVariantMap{{"isNotificationChecked", false}} << false << true;
        QTest::newRow("minimise off") << QVariantMap{{"minimizeWindow", false}} << true << false;
        QTest::newRow("both off") << QVariantMap{{"isNotificationChecked", false}, {"minimizeWindow", false}} << false
                                  << false;
        QTest::newRow("both on") << QVariantMap{{"isNotificationChecked", true}, {"minimizeWindow", true}} << true
                                 << true;
    }

    void showsTheStoredOptions()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, notifications);
        QFETCH(bool, minimize);
        prefs.reset();
        storeSettings(stored);
        PlayerSettings reopened;
        Panel panel(reopened);

        QCOMPARE(panel.shown(), Options(notifications, minimize));
        // Creating the panel changes and writes nothing.
        QVERIFY(panel.notificationChanges.isEmpty());
        QVERIFY(panel.minimizeChanges.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(SettingsFile::onDisk().size(), stored.size());
    }

    // A setting changed elsewhere (a screen reader's toggle reaches the settings the same way)
    // shows in the panel at once.
    void followsTheSettings()
    {
        Panel panel(*prefs);
        panel.show();
        prefs->minimizeOnClose.set(false);
        QCOMPARE(panel.shown(), Options(true, false));
        prefs->notificationsEnabled.set(false);
        prefs->minimizeOnClose.set(true);
        QCOMPARE(panel.shown(), Options(false, true));
    }

    // Where the width allows, the two older options stay on the left and the three newer ones
    // stand where the right column's content starts; otherwise the five form one column. 20 px in from the left, 10 px
    // below the columns above, 4 px between rows, no word cut, and the panel as high as its lines.
    void theRowsFitTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("twoColumns");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("notificationWraps");
        // The window's usual width: the toasts' text wraps onto two lines within its row.
        QTest::newRow("800") << 800 << true << 138 << true;
        QTest::newRow("786, beside a scroll bar") << 786 << true << 138 << true;
        QTest::newRow("1920") << 1920 << true << 138 << false;
        QTest::newRow("660") << 660 << false << 226 << false;
        // Narrower than the toasts' text: it wraps, the row keeps its height.
        QTest::newRow("400") << 400 << false << 226 << true;
    }

    void theRowsFitTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, twoColumns);
        QFETCH(int, height);
        QFETCH(bool, notificationWraps);
        Panel panel(*prefs, width);
        panel.show();
        SettingsPanel &settings = *panel.settings;
        OptionRow &notification = settings.notificationRow();
        OptionRow &minimize = settings.minimizeRow();
        OptionRow &playOnStart = settings.playOnStartRow();
        OptionRow &autostart = settings.autostartRow();
        OptionRow &titleToasts = settings.titleToastsRow();
        QCOMPARE(titleToasts.text(), QStringLiteral("Titelwechsel anzeigen"));
        QCOMPARE(notification.text(),
                 QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)"));
        QCOMPARE(minimize.text(), QStringLiteral("Fenster minimieren anstatt es zu schließen"));
        QCOMPARE(playOnStart.text(), QStringLiteral("Beim Start abspielen"));
        QCOMPARE(autostart.text(), QStringLiteral("Mit der Anmeldung starten"));

        QCOMPARE(settings.height(), height);
        QCOMPARE(settings.heightForWidth(width), height);
        const QList<OptionRow *> rows{&notification, &minimize, &playOnStart, &autostart, &titleToasts};
        for (OptionRow *row : rows) {
            QCOMPARE(row->height(), 40);
            QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(row->width() >= row->minimumSizeHint().width());
            QVERIFY(row->geometry().right() < width - 20 || row->width() == row->minimumSizeHint().width());
        }
        // A row is as wide as its text on one line wherever there is room for it.
        QCOMPARE(notification.width() < notification.sizeHint().width(), notificationWraps);
        for (OptionRow *row : {&minimize, &playOnStart, &autostart, &titleToasts}) {
            QCOMPARE(row->width(), row->sizeHint().width());
        }

        QCOMPARE(notification.pos(), QPoint(20, 10));
        if (twoColumns) {
            QCOMPARE(minimize.pos(), QPoint(20, 54));
            QCOMPARE(playOnStart.pos(), QPoint(width / 2 + 20, 10));
            QCOMPARE(autostart.pos(), QPoint(width / 2 + 20, 54));
            QCOMPARE(titleToasts.pos(), QPoint(width / 2 + 20, 98));
            QVERIFY(!notification.geometry().intersects(playOnStart.geometry()));
            QVERIFY(!minimize.geometry().intersects(autostart.geometry()));
        } else {
            for (int i = 1; i < rows.size(); ++i) {
                QCOMPARE(rows[i]->pos(), QPoint(20, 10 + 44 * i));
            }
        }
        QCOMPARE(settings.minimumSizeHint().height(), 50);
    }

    void aClickTogglesOnceAndStoresBoth()
    {
        Panel panel(*prefs);
        panel.show();
        OptionRow &first = panel.settings->notificationRow();
        OptionRow &second = panel.settings->minimizeRow();

        // The text of row 2.
        clickAt(&second, QPoint(second.width() - 20, second.height() / 2));
        QCOMPARE(panel.shown(), Options(true, false));
        QCOMPARE(held(*prefs), Options(true, false));
        QCOMPARE(panel.minimizeChanges.count(), 1);
        QVERIFY(panel.notificationChanges.isEmpty());
        QTRY_COMPARE(storedValue("minimizeWindow"), QStringLiteral("false"));
        // The unchanged option is written again too.
        QCOMPARE(storedValue("isNotificationChecked"), QStringLiteral("true"));

        // The box of row 1 itself: one toggle, not two.
        clickAt(&first, QPoint(20, first.height() / 2));
        QCOMPARE(panel.shown(), Options(false, false));
        QCOMPARE(held(*prefs), Options(false, false));
        QCOMPARE(panel.notificationChanges.count(), 1);
        QTRY_COMPARE(storedValue("isNotificationChecked"), QStringLiteral("false"));

        // The gap between box and text belongs to the row as well.
        clickAt(&first, QPoint(42, first.height() / 2));
        QCOMPARE(held(*prefs), Options(true, false));
        QCOMPARE(panel.notificationChanges.count(), 2);
        QCOMPARE(panel.minimizeChanges.count(), 1);

        // What was stored is what the next start shows.
        prefs->flush();
        PlayerSettings reopened;
        Panel next(reopened);
        QCOMPARE(next.shown(), Options(true, false));
    }

    // Without a write per change a failure shows only at the write-back: the choice is in force
    // for this run, the failure is logged, and the file keeps what it held.
    void aFailedWriteBackKeepsTheChoiceForThisRun()
    {
        prefs.reset();
        storeSettings({{"isNotificationChecked", true}, {"minimizeWindow", true}});
        prefs = std::make_unique<PlayerSettings>();
        Panel panel(*prefs);
        panel.show();
        OptionRow &second = panel.settings->minimizeRow();
        {
            SettingsFile::FailingWrites failing;
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            clickAt(&second, QPoint(second.width() - 20, second.height() / 2));
            QCoreApplication::processEvents();
        }
        QCOMPARE(panel.shown(), Options(true, false));
        QCOMPARE(held(*prefs), Options(true, false));
        QCOMPARE(storedValue("minimizeWindow"), QStringLiteral("true"));

        // The next write carries the option that waited.
        OptionRow &first = panel.settings->notificationRow();
        clickAt(&first, QPoint(20, first.height() / 2));
        QCOMPARE(held(*prefs), Options(false, false));
        QTRY_COMPARE(storedValue("isNotificationChecked"), QStringLiteral("false"));
        QCOMPARE(storedValue("minimizeWindow"), QStringLiteral("false"));
    }

    // Playing at start is a setting of its own: a flip stores it and nothing else, a change
    // elsewhere shows at once, and what was stored is what the next start shows.
    void playOnStartIsStored()
    {
        Panel panel(*prefs);
        panel.show();
        OptionRow &row = panel.settings->playOnStartRow();
        QSignalSpy changes(&prefs->playOnStart, &BoolSetting::changed);
        QVERIFY(!row.isChecked());

        clickAt(&row, QPoint(row.width() - 20, row.height() / 2));
        QVERIFY(row.isChecked());
        QVERIFY(prefs->playOnStart.value());
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(storedValue("playOnStart"), QStringLiteral("true"));
        QVERIFY(storedValue("minimizeWindow").isEmpty());
        QCOMPARE(held(*prefs), Options(true, true));

        prefs->playOnStart.set(false);
        QVERIFY(!row.isChecked());
        prefs->playOnStart.set(true);
        prefs->flush();
        PlayerSettings reopened;
        QVERIFY(SettingsPanel(reopened).playOnStartRow().isChecked());
    }

    // Starting with the login is no setting: a flip asks for it once, and the row shows what
    // it is told, whatever the click did.
    void theAutostartRowAsksAndShowsWhatItIsTold()
    {
        Panel panel(*prefs);
        panel.show();
        SettingsPanel *settings = panel.settings;
        OptionRow &row = settings->autostartRow();
        QSignalSpy requests(settings, &SettingsPanel::autostartRequested);
        QVERIFY(!row.isChecked());

        clickAt(&row, QPoint(20, row.height() / 2));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toBool(), true);
        settings->showAutostart(false);
        QVERIFY(!row.isChecked());
        settings->showAutostart(true);
        QVERIFY(row.isChecked());
        QTest::keyClick(&row, Qt::Key_Space);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(requests.last().first().toBool(), false);
        // The settings file knows nothing of it.
        QCoreApplication::processEvents();
        QVERIFY(SettingsFile::onDisk().isEmpty());
    }

private:
    std::unique_ptr<PlayerSettings> prefs;
};

UI_TEST_MAIN(TestSettingsPanel)
#include "test_settingspanel.moc"
