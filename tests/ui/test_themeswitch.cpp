#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/material/materialicons.h"
#include "ui/material/switch.h"
#include "ui/themeswitch.h"
#include "uitestsupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace UiTest;

namespace {
const QColor thumbOn = QColor::fromRgba(0xFFD60036);
const QColor trackOn = QColor::fromRgba(0xFF370617);
const QColor thumbOff = QColor::fromRgba(0xFF9E9E9E);
const QColor trackOff = QColor::fromRgba(0xFFBDBDBD);

// The switch in a window in the theme in force.
struct Corner {
    explicit Corner(PlayerSettings &prefs)
    {
        window.setPalette(paletteFor(prefs.darkmode.value() ? darkTheme() : lightTheme()));
        window.setAutoFillBackground(true);
        window.resize(200, 120);
        themeSwitch = new ThemeSwitch(prefs, &window);
        themeSwitch->resize(themeSwitch->sizeHint());
    }

    void show()
    {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        hoverAway(&window);
    }

    Switch &control() { return themeSwitch->control(); }

    void verifyDrawn(bool on)
    {
        hoverAway(&window);
        QTRY_COMPARE(control().thumbCentre().x(), on ? 40.0 : 20.0);
        // On the thumb's ring, outside its icon, and on the uncovered end of the track.
        COMPARE_COLOR(pixel(&control(), control().thumbCentre() + QPointF(10, 0)), on ? thumbOn : thumbOff);
        COMPARE_COLOR(pixel(&control(), control().trackSample(on)), on ? trackOn : trackOff);
        // No outline: the track's top edge carries the track colour.
        COMPARE_COLOR(pixel(&control(), QPointF(control().width() / 2.0, 5)), on ? trackOn : trackOff);
    }

    QWidget window;
    ThemeSwitch *themeSwitch = nullptr;
};
} // namespace

class TestThemeSwitch : public QObject {
    Q_OBJECT

private:
    // A click turns a switch that is off on: the theme goes dark once, is stored and drawn.
    void clickToDark(Corner &corner, const QSignalSpy &modeChanges)
    {
        const qsizetype changesBefore = modeChanges.count();
        clickAt(&corner.control(), corner.control().rect().center());
        QVERIFY(corner.control().isChecked());
        QCOMPARE(prefs->darkmode.value(), true);
        QCOMPARE(modeChanges.count(), changesBefore + 1);
        QTRY_COMPARE(storedValue("darkmode"), QStringLiteral("true"));
        corner.window.setPalette(paletteFor(darkTheme()));
        corner.verifyDrawn(true);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        storeSettings({});
        prefs = std::make_unique<PlayerSettings>();
    }

    void cleanup() { prefs.reset(); }

    void startsFromTheStoredTheme_data()
    {
        QTest::addColumn<QVariant>("darkmode"); // invalid: absent
        QTest::addColumn<bool>("on");
        QTest::newRow("nothing stored") << QVariant() << true;
        QTest::newRow("dark") << QVariant(true) << true;
        QTest::newRow("light") << QVariant(false) << false;
    }

    void startsFromTheStoredTheme()
    {
        QFETCH(QVariant, darkmode);
        QFETCH(bool, on);
        prefs.reset();
        storeSettings(darkmode.isValid() ? QVariantMap{{"darkmode", darkmode}} : QVariantMap{});
        PlayerSettings reopened;
        Corner corner(reopened);
        corner.show();
        QCOMPARE(corner.control().isChecked(), on);
        corner.verifyDrawn(on);
        // The thumb carries its icon in the theme's icon colour.
        const QColor icon = on ? darkScheme().onPrimary : lightScheme().surfaceContainer;
        const QPointF c = corner.control().thumbCentre();
        QVERIFY(countNear(&corner.control(), icon, QRectF(c.x() - 8, c.y() - 8, 16, 16).toRect()) > 10);
    }

    void flippingChangesTheThemeAndStoresIt()
    {
        Corner corner(*prefs);
        corner.show();
        QSignalSpy modeChanges(&prefs->darkmode, &BoolSetting::changed);

        clickAt(&corner.control(), corner.control().rect().center());
        QVERIFY(!corner.control().isChecked());
        // The thumb slides over: the theme's change does not put it at its end at once.
        QVERIFY(corner.control().thumbCentre().x() > 20.0);
        QCOMPARE(prefs->darkmode.value(), false);
        QCOMPARE(modeChanges.count(), 1);
        QTRY_COMPARE(storedValue("darkmode"), QStringLiteral("false"));
        corner.window.setPalette(paletteFor(lightTheme()));
        corner.verifyDrawn(false);

        clickToDark(corner, modeChanges);
    }

    // While the listener has not chosen, the theme in force follows the desktop's preference:
    // the switch and the window go with it and nothing is stored, until the listener flips it.
    void followsTheThemeInForceUntilFlipped()
    {
        Corner corner(*prefs);
        corner.show();
        QSignalSpy modeChanges(&prefs->darkmode, &BoolSetting::changed);

        prefs->darkmode.followDefault(false);
        QVERIFY(!corner.control().isChecked());
        QCOMPARE(prefs->darkmode.value(), false);
        QCOMPARE(modeChanges.count(), 1);
        corner.window.setPalette(paletteFor(lightTheme()));
        corner.verifyDrawn(false);
        prefs->flush();
        QCOMPARE(storedValue("darkmode"), QString());

        clickToDark(corner, modeChanges);
        if (QTest::currentTestFailed()) {
            return;
        }
        prefs->darkmode.followDefault(false);
        QVERIFY(corner.control().isChecked());
        QCOMPARE(prefs->darkmode.value(), true);
        QCOMPARE(modeChanges.count(), 2);
    }

    // The failure shows at the write-back: logged, the new theme stays for this run, and the
    // file keeps the old one for the next start.
    void aFailedWriteBackKeepsTheNewTheme()
    {
        prefs.reset();
        storeSettings({{"darkmode", true}});
        prefs = std::make_unique<PlayerSettings>();
        Corner corner(*prefs);
        corner.show();
        {
            SettingsFile::FailingWrites failing;
            QTest::ignoreMessage(QtWarningMsg, SettingsFile::writeWarning());
            clickAt(&corner.control(), corner.control().rect().center());
            QCoreApplication::processEvents();
        }
        QCOMPARE(prefs->darkmode.value(), false);
        QVERIFY(!corner.control().isChecked());
        QCOMPARE(storedValue("darkmode"), QStringLiteral("true"));
    }

private:
    std::unique_ptr<PlayerSettings> prefs;
};

UI_TEST_MAIN(TestThemeSwitch)
#include "test_themeswitch.moc"
