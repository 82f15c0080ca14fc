#include "platform/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/material/optionrow.h"
#include "ui/settingspanel.h"
#include "uitestsupport.h"

#include <QFontMetrics>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace UiTest;

namespace {
using Report = std::pair<bool, bool>;

// The panel in a window of its own, with the reports of its callback.
struct Panel {
    explicit Panel(PlayerSettings &prefs)
    {
        window.setPalette(paletteFor(darkTheme()));
        window.setAutoFillBackground(true);
        window.resize(760, 120);
        settings = new SettingsPanel(prefs, [this](bool notifications, bool minimize) {
            reports.append({notifications, minimize});
        }, &window);
        settings->resize(settings->sizeHint());
    }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        hoverAway(&window);
    }

    QWidget window;
    QList<Report> reports;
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

    void reportsTheStoredOptionsWhenCreated_data()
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

    void reportsTheStoredOptionsWhenCreated()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, notifications);
        QFETCH(bool, minimize);
        prefs.reset();
        storeSettings(stored);
        PlayerSettings reopened;
        Panel panel(reopened);

        // Reported once, while the panel is built, before anything else happens.
        QCOMPARE(panel.reports, QList<Report>{Report(notifications, minimize)});
        QCOMPARE(panel.settings->state().notificationChecked, notifications);
        QCOMPARE(panel.settings->state().minimizeChecked, minimize);
        QCOMPARE(panel.settings->notificationRow().isChecked(), notifications);
        QCOMPARE(panel.settings->minimizeRow().isChecked(), minimize);
        // Creating the panel writes nothing.
        QCoreApplication::processEvents();
        QCOMPARE(SettingsFile::onDisk().size(), stored.size());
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

    void aClickTogglesOnceStoresBothAndReports()
    {
        Panel panel(*prefs);
        panel.show();
        panel.reports.clear();
        OptionRow &first = panel.settings->notificationRow();
        OptionRow &second = panel.settings->minimizeRow();

        // The text of row 2.
        clickAt(&second, QPoint(second.width() - 20, second.height() / 2));
        QVERIFY(!second.isChecked());
        QVERIFY(!panel.settings->state().minimizeChecked);
        QCOMPARE(prefs->minimizeOnClose(), false);
        QTRY_COMPARE(storedValue("minimizeWindow"), QStringLiteral("false"));
        // The unchanged option is written again too.
        QCOMPARE(storedValue("isNotificationChecked"), QStringLiteral("true"));
        QCOMPARE(panel.reports, QList<Report>{Report(true, false)});

        // The box of row 1 itself: one toggle, not two.
        clickAt(&first, QPoint(20, first.height() / 2));
        QVERIFY(!first.isChecked());
        QTRY_COMPARE(storedValue("isNotificationChecked"), QStringLiteral("false"));
        QCOMPARE(panel.reports, (QList<Report>{Report(true, false), Report(false, false)}));

        // The gap between box and text belongs to the row as well.
        clickAt(&first, QPoint(42, first.height() / 2));
        QVERIFY(first.isChecked());
        QCOMPARE(panel.reports.last(), Report(true, false));

        // What was stored is what the next start reports.
        prefs->flush();
        PlayerSettings reopened;
        Panel next(reopened);
        QCOMPARE(next.reports, QList<Report>{Report(true, false)});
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
        panel.reports.clear();
        OptionRow &second = panel.settings->minimizeRow();
        {
            SettingsFile::FailingWrites failing;
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            clickAt(&second, QPoint(second.width() - 20, second.height() / 2));
            QCoreApplication::processEvents();
        }
        QVERIFY(!second.isChecked());
        QVERIFY(!panel.settings->state().minimizeChecked);
        QCOMPARE(panel.reports, QList<Report>{Report(true, false)});
        QCOMPARE(storedValue("minimizeWindow"), QStringLiteral("true"));

        // The next write carries the option that waited.
        OptionRow &first = panel.settings->notificationRow();
        clickAt(&first, QPoint(20, first.height() / 2));
        QCOMPARE(panel.reports.last(), Report(false, false));
        QTRY_COMPARE(storedValue("isNotificationChecked"), QStringLiteral("false"));
        QCOMPARE(storedValue("minimizeWindow"), QStringLiteral("false"));
    }

private:
    std::unique_ptr<PlayerSettings> prefs;
};

UI_TEST_MAIN(TestSettingsPanel)
#include "test_settingspanel.moc"
