#include "platform/playersettings.h"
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
    return {prefs.notificationsEnabled(), prefs.minimizeOnClose()};
}

// The panel in a window of its own, with the changes of the two settings it shows.
struct Panel {
    explicit Panel(PlayerSettings &prefs)
        : notificationChanges(&prefs, &PlayerSettings::notificationsEnabledChanged)
        , minimizeChanges(&prefs, &PlayerSettings::minimizeOnCloseChanged)
    {
        window.setPalette(paletteFor(darkTheme()));
        window.setAutoFillBackground(true);
        window.resize(760, 120);
        settings = new SettingsPanel(prefs, &window);
        settings->resize(settings->sizeHint());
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
        prefs->setMinimizeOnClose(false);
        QCOMPARE(panel.shown(), Options(true, false));
        prefs->setNotificationsEnabled(false);
        prefs->setMinimizeOnClose(true);
        QCOMPARE(panel.shown(), Options(false, true));
    }

    void showsBothOptionsOnOneLineEach()
    {
        Panel panel(*prefs);
        panel.show();
        OptionRow &first = panel.settings->notificationRow();
        OptionRow &second = panel.settings->minimizeRow();
        QCOMPARE(first.text(),
                 QStringLiteral("OnAir und Wunschbox Benachrichtigungen erhalten (nur wenn das Programm aktiv ist)"));
        QCOMPARE(second.text(), QStringLiteral("Fenster minimieren anstatt es zu schließen"));
        for (OptionRow *row : {&first, &second}) {
            QVERIFY(row->width() >= QFontMetrics(row->font()).horizontalAdvance(row->text()) + 40);
            QCOMPARE(row->height(), 40);
            QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
        }
        // 20 px in from the left, 10 px above each row.
        QCOMPARE(first.pos(), QPoint(20, 10));
        QCOMPARE(second.pos(), QPoint(20, 10 + first.height() + 10));
        QCOMPARE(panel.settings->height(), second.geometry().bottom() + 1);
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

    // The options for a player that runs all day: in the look of the settings' rows, one line
    // each, 10 px apart.
    void showsTheStartOptionsOnOneLineEach()
    {
        QWidget window;
        auto *panel = new StartOptionsPanel(*prefs, &window);
        panel->resize(panel->sizeHint());
        window.resize(400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionRow &first = panel->playOnStartRow();
        OptionRow &second = panel->autostartRow();
        QCOMPARE(first.text(), QStringLiteral("Beim Start abspielen"));
        QCOMPARE(second.text(), QStringLiteral("Mit der Anmeldung starten"));
        for (OptionRow *row : {&first, &second}) {
            QVERIFY(row->width() >= QFontMetrics(row->font()).horizontalAdvance(row->text()) + 40);
            QCOMPARE(row->height(), 40);
            QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
        }
        QCOMPARE(first.pos(), QPoint(20, 10));
        QCOMPARE(second.pos(), QPoint(20, 10 + first.height() + 10));
        QCOMPARE(panel->height(), second.geometry().bottom() + 1);
        QVERIFY(panel->width() <= 360);
    }

    // Playing at start is a setting of its own: a flip stores it and nothing else, a change
    // elsewhere shows at once, and what was stored is what the next start shows.
    void playOnStartIsStored()
    {
        QWidget window;
        auto *panel = new StartOptionsPanel(*prefs, &window);
        window.resize(400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionRow &row = panel->playOnStartRow();
        QSignalSpy changes(prefs.get(), &PlayerSettings::playOnStartChanged);
        QVERIFY(!row.isChecked());

        clickAt(&row, QPoint(row.width() - 20, row.height() / 2));
        QVERIFY(row.isChecked());
        QVERIFY(prefs->playOnStart());
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(storedValue("playOnStart"), QStringLiteral("true"));
        QVERIFY(storedValue("minimizeWindow").isEmpty());
        QCOMPARE(held(*prefs), Options(true, true));

        prefs->setPlayOnStart(false);
        QVERIFY(!row.isChecked());
        prefs->setPlayOnStart(true);
        prefs->flush();
        PlayerSettings reopened;
        QVERIFY(StartOptionsPanel(reopened).playOnStartRow().isChecked());
    }

    // Starting with the login is no setting: a flip asks for it once, and the row shows what
    // it is told, whatever the click did.
    void theAutostartRowAsksAndShowsWhatItIsTold()
    {
        QWidget window;
        auto *panel = new StartOptionsPanel(*prefs, &window);
        window.resize(400, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OptionRow &row = panel->autostartRow();
        QSignalSpy requests(panel, &StartOptionsPanel::autostartRequested);
        QVERIFY(!row.isChecked());

        clickAt(&row, QPoint(20, row.height() / 2));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.first().first().toBool(), true);
        panel->showAutostart(false);
        QVERIFY(!row.isChecked());
        panel->showAutostart(true);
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
