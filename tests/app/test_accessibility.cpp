/*
 * Runs the whole application against a local demo station and inspects it through Qt's
 * accessibility interfaces, as assistive software would. Station status and stored settings are
 * put in place first, then the window is built from them, and a table of expected rows is compared
 * with the accessible tree. After that the test acts through the same interfaces and follows the
 * effect into the settings object, the settings file, the playback volume and the palette. It is
 * one long sequence on one window: later steps start from the state that earlier ones left, down
 * to the closing of the window.
 */
#include "demostation.h"
#include "settingsfile.h"

#include "app/application.h"
#include "app/desktopservices.h"
#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "playback/playback.h"
#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/discordpanel.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/switch.h"
#include "ui/material/textfield.h"
#include "ui/settingspanel.h"
#include "ui/themeswitch.h"

#include <QAccessible>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <optional>

namespace {
// The request box is reported closed in every status built here, which is why the request field's
// row expects a disabled editor.
QJsonObject stationStatus(const QString &title, const QString &moderator, const QString &picture)
{
    return {{QStringLiteral("text"), title},
            {QStringLiteral("aktivermod"), moderator},
            {QStringLiteral("bildurl"), picture},
            {QStringLiteral("wunschbox"), false}};
}

// Everything a screen reader reaches from the window by walking down the tree.
void collect(QAccessibleInterface *node, QList<QAccessibleInterface *> &into)
{
    // The node itself goes in before its children, so the window counts as reachable too and its
    // own table row can pass.
    into.append(node);
    for (int i = 0; i < node->childCount(); ++i) {
        // A child index may yield no interface; such a gap is skipped and the walk goes on with
        // the next sibling.
        if (QAccessibleInterface *child = node->child(i)) {
            collect(child, into);
        }
    }
}

QAccessibleInterface *accessible(QObject *object)
{
    // Passing null through lets a failed widget lookup surface as a failed check that carries the
    // row's label, not as a crash.
    return object ? QAccessible::queryAccessibleInterface(object) : nullptr;
}

// Searches all descendants and gives null for none as well as for several. A second slider in the
// player would therefore fail the volume row instead of letting an arbitrary one be tested.
template<typename Widget>
Widget *only(QWidget *in)
{
    const QList<Widget *> found = in->findChildren<Widget *>();
    return found.size() == 1 ? found.first() : nullptr;
}
} // namespace

// What a screen reader gets of the program's window as start-up builds it, fed by the demo
// station: the window's name, each control with its role, name and state or value, the texts,
// and the actions through which it changes the listener's settings.
class TestAccessibility : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoStation> _station;

private slots:
    void initTestCase()
    {
        _station = std::make_unique<DemoStation>(DemoStation::Options{.port = A11Y_STATION_PORT});
        QVERIFY(_station->start());
    }

    void screenReadersSeeEveryControlAndChangeTheSettings()
    {
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Erster Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"))));
        // Must be written before PlayerSettings is constructed below. The table's expectations
        // come from these values: volume 0.35 is expected as 35 percent, and darkmode true as a
        // checked theme switch. Play-at-start and autostart have no entry here and are expected
        // unchecked.
        SettingsFile::replace({{"isNotificationChecked", true},
                               {"minimizeWindow", false},
                               {"discord", false},
                               {"darkmode", true},
                               {"volume", 0.35}});
        // Declared before the application, so that the settings and the desktop services are
        // destroyed after it.
        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        MainView &view = application.mainView();
        QWidget *window = view.window();
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        OnAir *onAir = application.onAir();
        auto *picture = onAir->findChild<QLabel *>(QStringLiteral("picture"));
        // The station's first answer, then its moderator's picture: the default picture may show
        // before that answer arrives.
        QTRY_COMPARE_WITH_TIMEOUT(onAir->findChild<ElidedText *>(QStringLiteral("moderator"))->text(),
                                  QStringLiteral("Autostream"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(picture->isVisible(), 20000);

        auto *player = view.findChild<RadioPlayer *>();
        auto *discord = view.findChild<DiscordPanel *>();
        SettingsPanel &settings = view.settingsPanel();
        Switch &themeSwitch = view.themeSwitch().control();
        // Ends the test here if a panel is missing, before the table below dereferences these
        // pointers.
        QVERIFY(player && discord && application.wunschbox());
        struct Row {
            const char *what;
            QWidget *widget;
            QAccessible::Role role;
            QString name;
            // Without a value the control must not be checkable at all; false means checkable but
            // off.
            std::optional<bool> checked = {};
            // Without a value the control must have no value interface.
            std::optional<double> percent = {};
            // The request form is locked while the request box is closed.
            bool disabled = false;
        };
        QLabel *heading = nullptr;
        for (QLabel *label : application.wunschbox()->findChildren<QLabel *>()) {
            // Keeps the last label with this text. If none matches, heading stays null and the
            // "request heading" row fails.
            heading = label->text() == QLatin1String("Wunschbox") ? label : heading;
        }
        // The order matters in two places: the end of the test takes the title from index 2 and
        // the moderator from index 3.
        const QList<Row> table{
            {"window", window, QAccessible::Window, QStringLiteral("VARNEL-RADIO Player")},
            {"picture", picture, QAccessible::Graphic, QStringLiteral("Autostream")},
            {"title", onAir->findChild<ElidedText *>(QStringLiteral("title")), QAccessible::StaticText,
             QStringLiteral("Erster Titel")},
            {"moderator", onAir->findChild<ElidedText *>(QStringLiteral("moderator")), QAccessible::StaticText,
             QStringLiteral("Autostream")},
            {"mark button", &onAir->markButton(), QAccessible::Button, QStringLiteral("Merken")},
            {"play button", player->findChildren<IconButton *>().value(0), QAccessible::Button,
             QStringLiteral("Abspielen")},
            {"volume", only<MaterialSlider>(player), QAccessible::Slider, QStringLiteral("Lautstärke"), {}, 35.0},
            {"sleep timer", static_cast<RadioPlayer *>(player)->sleepButton(), QAccessible::Button,
             QStringLiteral("Schlaftimer")},
            {"Discord option", only<OptionRow>(discord), QAccessible::CheckBox,
             QStringLiteral("Automatisch mit Discord verbinden"), false},
            {"Discord button", only<RaisedButton>(discord), QAccessible::Button,
             QStringLiteral("Neu mit Discord verbinden")},
            {"request heading", heading, QAccessible::StaticText, QStringLiteral("Wunschbox")},
            {"request field",
             application.wunschbox()->findChildren<TextField *>().value(0)->editor(),
             QAccessible::EditableText,
             QStringLiteral("Name"),
             {},
             {},
             true},
            {"website button", &view.websiteButton(), QAccessible::Button, QStringLiteral("Ab zur Website")},
            {"notification option", &settings.notificationRow(), QAccessible::CheckBox, SettingsPanel::notificationText,
             true},
            {"minimize option", &settings.minimizeRow(), QAccessible::CheckBox, SettingsPanel::minimizeText, false},
            {"play-at-start option", &settings.playOnStartRow(), QAccessible::CheckBox, SettingsPanel::playOnStartText,
             false},
            {"autostart option", &settings.autostartRow(), QAccessible::CheckBox, SettingsPanel::autostartText, false},
            {"theme switch", &themeSwitch, QAccessible::CheckBox, QStringLiteral("Dunkles Design"), true},
        };

        QAccessibleInterface *windowNode = accessible(window);
        QVERIFY(windowNode);
        QList<QAccessibleInterface *> reachable;
        collect(windowNode, reachable);
        for (const Row &row : table) {
            QAccessibleInterface *node = accessible(row.widget);
            QVERIFY2(node && node->isValid(), row.what);
            // Comparing pointers works because Qt caches one interface per object, so the tree
            // walk and the direct query return the same one.
            QVERIFY2(reachable.contains(node), row.what);
            QCOMPARE(node->role(), row.role);
            QCOMPARE(node->text(QAccessible::Name), row.name);
            const QAccessible::State state = node->state();
            QVERIFY2(!state.invisible, row.what);
            // The state's fields are one-bit bit-fields; the cast gives the comparison two bools.
            QCOMPARE(bool(state.disabled), row.disabled);
            QCOMPARE(state.checkable, row.checked.has_value());
            if (row.checked) {
                QCOMPARE(bool(state.checked), *row.checked);
                QVERIFY2(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()),
                         row.what);
            }
            QCOMPARE(node->valueInterface() != nullptr, row.percent.has_value());
            if (row.percent) {
                QCOMPARE(node->valueInterface()->currentValue().toDouble(), *row.percent);
                QCOMPARE(node->valueInterface()->minimumValue().toDouble(), 0.0);
                QCOMPARE(node->valueInterface()->maximumValue().toDouble(), 100.0);
            }
        }

        // The toggle action flips an option once and changes the setting behind it.
        QAccessibleInterface *minimize = accessible(&settings.minimizeRow());
        // The option starts unchecked, so one flip leaves it checked, while a double flip would
        // show as unchecked.
        minimize->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(minimize->state().checked);
        QVERIFY(prefs.minimizeOnClose.value());
        // The settings object is compared at once, but the file is polled, since the write may
        // come later.
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("minimizeWindow")), QStringLiteral("true"));

        QAccessibleInterface *theme = accessible(&themeSwitch);
        theme->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(!theme->state().checked);
        QVERIFY(!prefs.darkmode.value());
        QTRY_COMPARE_WITH_TIMEOUT(view.palette().color(QPalette::Window), lightScheme().surface, 3000);

        // Space, with the keyboard's focus on an option, flips it as well.
        OptionRow *discordOption = only<OptionRow>(discord);
        // The key below is sent to the window, not to the option, so it reaches the option through
        // the keyboard focus set here.
        discordOption->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        QVERIFY(accessible(discordOption)->state().checked);
        QVERIFY(prefs.discordAutoConnect.value());

        // The value interface moves the volume, which is applied and stored as a slider move is.
        QAccessibleInterface *volume = accessible(only<MaterialSlider>(player));
        // The interface counts from 0 to 100 and playback from 0 to 1, so 60 must arrive as 0.6.
        volume->valueInterface()->setCurrentValue(60.0);
        QCOMPARE(application.playback().volume(), 0.6);
        QCOMPARE(volume->valueInterface()->currentValue().toDouble(), 60.0);
        // Playback has to follow immediately, whereas the stored volume is given time to catch up.
        QTRY_COMPARE(prefs.volume.value(), 0.6);
        volume->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
        // One decrease takes five percentage points: 0.6 becomes 0.55.
        QCOMPARE(application.playback().volume(), 0.55);
        volume->valueInterface()->setCurrentValue(250.0);
        // 250 lies above the maximum of 100 and is limited to it, giving full volume.
        QCOMPARE(application.playback().volume(), 1.0);

        // A new moderator renames the picture and the texts.
        QVERIFY(_station->setStatus(
            stationStatus(QStringLiteral("Zweiter Titel"), QStringLiteral("Lena"), QStringLiteral("lena.png"))));
        QTRY_COMPARE_WITH_TIMEOUT(onAir->findChild<ElidedText *>(QStringLiteral("moderator"))->text(),
                                  QStringLiteral("Lena"), 20000);
        // Only the moderator's text is waited for. The picture's name and the title are compared
        // straight afterwards, so they must have changed by the time that text does.
        QCOMPARE(accessible(picture)->text(QAccessible::Name), QStringLiteral("Lena"));
        QCOMPARE(accessible(table.at(2).widget)->text(QAccessible::Name), QStringLiteral("Zweiter Titel"));
        QCOMPARE(accessible(table.at(3).widget)->text(QAccessible::Name), QStringLiteral("Lena"));

        // Closing follows the option flipped above: the program runs on.
        QVERIFY(!window->close());
        // close() returns false when the window refuses the close event. Hidden and minimised both
        // count, so the check holds whichever way the window gets out of sight.
        QVERIFY(window->isHidden() || window->isMinimized());
    }
};

// The test class is declared in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
