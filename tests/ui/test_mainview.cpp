#include "applicationundertest.h"
#include "desktop/windowservice.h"
#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "picturefixtures.h"
#include "station/coverpicture.h"
#include "storage/playersettings.h"
#include "testhttpserver.h"
#include "ui/colorschemes.h"
#include "ui/discordpanel.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"
#include "ui/material/switch.h"
#include "ui/material/textfield.h"
#include "ui/settingspanel.h"
#include "ui/themeswitch.h"
#include "uitestsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

using namespace UiTest;
using namespace std::chrono_literals;

namespace {
// The window as start-up builds it: the real window service with the root view as content.
struct Shell {
    Shell(PlayerSettings &prefs, UrlLauncher &launcher)
    {
        ui = new MainView(prefs, launcher, homePage, clock);
        windowService.setContent(ui);
        window()->resize(800, 750);
    }

    QWidget *window() const { return windowService.window(); }

    void show()
    {
        window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        hoverAway(window());
    }

    const QUrl homePage{QStringLiteral("https://station.example")};
    FakeClock clock;
    WindowService windowService;
    MainView *ui = nullptr;
};

// Lets every layout in the window settle: a layout whose size changes asks its parent's layout
// anew with a posted request, which the next round handles, one level of nesting per round.
void settleLayouts()
{
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}

// The program's window once start-up has shown it, at the size a test needs.
void showAt(ApplicationUnderTest &run, QSize size)
{
    QWidget *window = run.window.window();
    QTRY_VERIFY(window->isVisible());
    window->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    hoverAway(window);
    settleLayouts();
}

QColor windowColour(MainView *ui)
{
    return ui->palette().color(QPalette::Window);
}
} // namespace

class TestMainView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        storeSettings({});
        prefs = std::make_unique<PlayerSettings>();
    }

    void cleanup() { prefs.reset(); }

    void opensInTheStoredTheme_data()
    {
        QTest::addColumn<QVariant>("darkmode"); // invalid: absent
        QTest::addColumn<bool>("dark");
        QTest::newRow("nothing stored") << QVariant() << true;
        QTest::newRow("dark stored") << QVariant(true) << true;
        QTest::newRow("light stored") << QVariant(false) << false;
    }

    void opensInTheStoredTheme()
    {
        QFETCH(QVariant, darkmode);
        QFETCH(bool, dark);
        storeSettings(darkmode.isValid() ? QVariantMap{{"darkmode", darkmode}} : QVariantMap{});
        PlayerSettings reopened;
        RecordingUrlLauncher launcher;
        Shell shell(reopened, launcher);
        shell.show();

        const ColorScheme &scheme = dark ? darkScheme() : lightScheme();
        QCOMPARE(windowColour(shell.ui), scheme.surface);
        QCOMPARE(shell.ui->themeSwitch().control().isChecked(), dark);

        // The window's background, and the raised button on it (0xFF313131 on 0xFF1C1C1C in the
        // dark theme, 0xFFCFCFCF on 0xFFEEEEEE in the light one).
        const QImage window = shell.window()->grab().toImage();
        COMPARE_COLOR(window.pixelColor(400, 400), scheme.surface);
        RaisedButton &button = shell.ui->websiteButton();
        const QPoint inButton =
            button.mapTo(shell.window(), QPoint(RaisedButton::shadowMargins().left() + 8, button.height() / 2));
        COMPARE_COLOR(window.pixelColor(inButton), scheme.surfaceContainer);
        // The settings panel's text is drawn in onSurface.
        QVERIFY(countNear(&shell.ui->settingsPanel(), scheme.onSurface) > 50);
    }

    void switchChangesTheThemeAndItSurvivesARestart()
    {
        RecordingUrlLauncher launcher;
        auto shell = std::make_unique<Shell>(*prefs, launcher);
        shell->show();
        auto *typed = new TextField(QStringLiteral("Name"));
        shell->ui->setWunschboxPanel(typed);
        typed->setText(QStringLiteral("Lena"));
        QCOMPARE(windowColour(shell->ui), darkScheme().surface);

        // Every palette the window passes through lies between the two surfaces.
        QList<QColor> passedThrough;
        QObject context;
        connect(&prefs->darkmode, &BoolSetting::changed, &context,
                [&] { passedThrough.append(windowColour(shell->ui)); });
        Switch &control = shell->ui->themeSwitch().control();
        clickAt(&control, control.rect().center());
        QVERIFY(!prefs->darkmode.value());
        QVERIFY(!control.isChecked());
        QTRY_COMPARE(storedValue("darkmode"), QStringLiteral("false"));
        // The change is animated: it starts from the dark surface, not at the light one.
        QCOMPARE(passedThrough.value(0), darkScheme().surface);
        QTRY_COMPARE_WITH_TIMEOUT(windowColour(shell->ui), lightScheme().surface, 3000);
        QCOMPARE(shell->ui->palette().color(QPalette::Button), lightScheme().surfaceContainer);
        hoverAway(shell->window());
        COMPARE_COLOR(pixel(shell->window(), QPointF(400, 400)), lightScheme().surface);
        // Nothing in the window was reset.
        QCOMPARE(typed->text(), QStringLiteral("Lena"));
        QVERIFY(shell->ui->settingsPanel().minimizeRow().isChecked());

        shell.reset();
        prefs.reset();
        PlayerSettings reopened;
        Shell restarted(reopened, launcher);
        QCOMPARE(windowColour(restarted.ui), lightScheme().surface);
        QVERIFY(!restarted.ui->themeSwitch().control().isChecked());

        restarted.show();
        Switch &again = restarted.ui->themeSwitch().control();
        clickAt(&again, again.rect().center());
        QTRY_COMPARE(storedValue("darkmode"), QStringLiteral("true"));
        QTRY_COMPARE_WITH_TIMEOUT(windowColour(restarted.ui), darkScheme().surface, 3000);
    }

    void themeChangeRunsThroughIntermediatePalettes()
    {
        RecordingUrlLauncher launcher;
        Shell shell(*prefs, launcher);
        QList<QColor> seen;
        struct PaletteWatcher : QObject {
            QList<QColor> *seen;
            MainView *ui;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::PaletteChange) {
                    seen->append(ui->palette().color(QPalette::Window));
                }
                return false;
            }
        } watcher;
        watcher.seen = &seen;
        watcher.ui = shell.ui;
        shell.ui->installEventFilter(&watcher);

        prefs->darkmode.set(false);
        // Not at once: the window is still dark until the animation moves on.
        QCOMPARE(windowColour(shell.ui), darkScheme().surface);
        QTRY_COMPARE_WITH_TIMEOUT(windowColour(shell.ui), lightScheme().surface, 3000);
        QVERIFY(!seen.isEmpty());
        for (const QColor &colour : seen) {
            // Grey, between 0x1C and 0xEE.
            QCOMPARE(colour.red(), colour.green());
            QCOMPARE(colour.green(), colour.blue());
            QVERIFY(colour.red() >= 0x1C && colour.red() <= 0xEE);
        }
        QCOMPARE(seen.last(), lightScheme().surface);
        QVERIFY(std::is_sorted(seen.begin(), seen.end(),
                               [](const QColor &a, const QColor &b) { return a.red() < b.red(); }));
    }

    void panelsSitInTheirPlaces()
    {
        RecordingUrlLauncher launcher;
        Shell shell(*prefs, launcher);
        const auto fixed = [](int width, int height) {
            auto *panel = new QWidget;
            panel->setFixedSize(width, height);
            return panel;
        };
        QWidget *onAir = fixed(300, 100);
        QWidget *player = fixed(200, 50);
        QWidget *discord = fixed(250, 60);
        auto *wunschbox = new QWidget;
        wunschbox->setMinimumHeight(300);
        wunschbox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QPointer<QWidget> placeholder = new QWidget;
        shell.ui->setOnAirPanel(placeholder);
        shell.ui->setOnAirPanel(onAir);
        QTRY_VERIFY(placeholder.isNull());
        shell.ui->setRadioPlayerPanel(player);
        shell.ui->setDiscordPanel(discord);
        shell.ui->setWunschboxPanel(wunschbox);
        shell.show();
        QCOMPARE(shell.ui->size(), QSize(800, 750));

        const auto at = [&shell](QWidget *widget) { return widget->mapTo(shell.ui, QPoint(0, 0)); };
        // Left column: stacked from the top, at the left edge.
        QCOMPARE(at(onAir), QPoint(0, 0));
        QCOMPARE(at(player), QPoint(0, 100));
        QCOMPARE(at(discord), QPoint(0, 150));
        // Right column: the other half of the width, the request box on top.
        QCOMPARE(at(wunschbox), QPoint(400, 0));
        QCOMPARE(wunschbox->width(), 400);
        RaisedButton &button = shell.ui->websiteButton();
        QCOMPARE(at(&button).y(), 300);
        QVERIFY(qAbs(button.mapTo(shell.ui, button.rect().center()).x() - 600) <= 1);
        // Settings under the taller column, at the left.
        SettingsPanel &settings = shell.ui->settingsPanel();
        QCOMPARE(at(&settings), QPoint(0, 300 + button.height()));
        // Theme switch over everything in the bottom-right corner, 10 px from both edges.
        ThemeSwitch &themeSwitch = shell.ui->themeSwitch();
        const QRect switchArea(themeSwitch.control().mapTo(shell.ui, QPoint(0, 0)), themeSwitch.control().size());
        QCOMPARE(shell.ui->width() - 1 - switchArea.right(), 10);
        QCOMPARE(shell.ui->height() - 1 - switchArea.bottom(), 10);
        QCOMPARE(shell.ui->childAt(switchArea.center()), &themeSwitch.control());

        shell.window()->resize(1000, 800);
        QTRY_COMPARE(shell.ui->width() - 1 - themeSwitch.control().mapTo(shell.ui, QPoint(0, 0)).x()
                         - themeSwitch.control().width() + 1,
                     10);
        QCOMPARE(wunschbox->width(), 500);
    }

    // A 3000 x 3000 photo as the moderator's picture, with the real panels in the smallest
    // window: the picture is scaled into the column and everything below it stays inside.
    void aLargePictureLeavesEveryControlInTheWindow()
    {
        TestHttpServer pictures;
        QVERIFY(pictures.listen());
        pictures.respondWith({.contentType = "image/jpeg",
                              .body = PictureFixtures::encoded(PictureFixtures::filled(3000, 3000), "JPEG")});
        ApplicationUnderTest run(*prefs);
        MainView &ui = run.application.mainView();
        showAt(run, QSize(800, 750));
        run.application.status().setData(QStringLiteral("Ein Titel"), QStringLiteral("Lena"),
                                         pictures.url(QStringLiteral("/moderator.jpg")).toString(), false);
        OnAir *onAir = run.application.onAir();
        auto *player = ui.findChild<RadioPlayer *>();
        auto *discord = ui.findChild<DiscordPanel *>();
        QVERIFY(player && discord);

        const auto *picture = onAir->findChild<QLabel *>(QStringLiteral("picture"));
        QTRY_VERIFY_WITH_TIMEOUT(picture->isVisible(), 10000);
        settleLayouts();
        QCOMPARE(run.window.window()->size(), QSize(800, 750));
        QCOMPARE(picture->pixmap().size(), QSize(240, 240));
        QCOMPARE(picture->height(), 240);

        const QRect window = ui.rect();
        const auto area = [&ui](const QWidget *widget) {
            return QRect(widget->mapTo(&ui, QPoint(0, 0)), widget->size());
        };
        const QRect pictureArea = area(picture);
        QVERIFY(pictureArea.right() < 400);
        SettingsPanel &settings = ui.settingsPanel();
        const QList<const QWidget *> below{player,
                                           discord,
                                           &settings.notificationRow(),
                                           &settings.minimizeRow(),
                                           &settings.playOnStartRow(),
                                           &settings.autostartRow(),
                                           &settings.titleToastsRow(),
                                           player->sleepButton(),
                                           &onAir->markButton()};
        for (const QWidget *widget : below) {
            const QByteArray name = widget->metaObject()->className();
            QVERIFY2(window.contains(area(widget)), name);
            QVERIFY2(!area(widget).intersects(pictureArea), name);
            QVERIFY2(!area(widget).intersects(area(&ui.themeSwitch())), name);
        }
        QVERIFY(!area(player).intersects(area(discord)));
    }

    // A window lower than its content (1280 x 720, as on 1920 x 1080 at 150 %) scrolls the
    // columns and the settings up and down, never sideways; the theme's colours fill the whole
    // window, and the theme switch stays in the visible corner beside the scroll bar.
    void aLowWindowScrollsItsContent()
    {
        QNetworkAccessManager network;
        FakeClock clock;
        PictureStore pictureStore(network, clock, OnAir::pictureBounds);
        RecordingUrlLauncher launcher;
        StationStatus status;
        Shell shell(*prefs, launcher);
        CoverPicture cover(status, pictureStore, QString());
        QAction mark;
        auto *onAir = new OnAir(status, launcher, cover, mark, QStringLiteral("https://search.example/?q="));
        shell.ui->setOnAirPanel(onAir);
        shell.ui->setWunschboxPanel(new Wunschbox(status, shell.ui->snackbarHost(), network, shell.clock,
                                                  QUrl(QStringLiteral("http://127.0.0.1:9/app/sendwunsch.php"))));
        shell.window()->resize(800, 672);
        shell.show();
        settleLayouts();

        QScrollArea &scrollArea = shell.ui->scrollArea();
        QScrollBar *vertical = scrollArea.verticalScrollBar();
        QTRY_VERIFY(vertical->isVisible());
        QVERIFY(vertical->maximum() > 0);
        QVERIFY(!scrollArea.horizontalScrollBar()->isVisible());
        QCOMPARE(scrollArea.widget()->width(), scrollArea.viewport()->width());
        const QRect bar(vertical->mapTo(shell.ui, QPoint(0, 0)), vertical->size());
        ThemeSwitch &themeSwitch = shell.ui->themeSwitch();
        const QRect switchArea(themeSwitch.control().mapTo(shell.ui, QPoint(0, 0)), themeSwitch.control().size());
        QVERIFY(shell.ui->rect().contains(switchArea));
        QVERIFY(!switchArea.intersects(bar));
        QCOMPARE(bar.left() - 1 - switchArea.right(), 10);
        QCOMPARE(shell.ui->height() - 1 - switchArea.bottom(), 10);

        // The theme's surface fills the viewport around the panels (most of it), at the top and
        // scrolled to the bottom, in both themes.
        const QRect viewportArea(scrollArea.viewport()->mapTo(shell.ui, QPoint(0, 0)), scrollArea.viewport()->size());
        for (const bool dark : {true, false}) {
            if (!dark) {
                prefs->darkmode.set(false);
                QTRY_COMPARE_WITH_TIMEOUT(windowColour(shell.ui), lightScheme().surface, 3000);
            }
            const ColorScheme &scheme = dark ? darkScheme() : lightScheme();
            for (const int position : {vertical->minimum(), vertical->maximum()}) {
                vertical->setValue(position);
                hoverAway(shell.window());
                const int surface = countNear(shell.ui, scheme.surface, viewportArea);
                QVERIFY2(surface > viewportArea.width() * viewportArea.height() / 3,
                         qPrintable(QString::number(surface)));
            }
        }
        // Scrolled to the end, the settings are whole and above the window's bottom edge, and the
        // theme switch covers none of their options.
        SettingsPanel &settings = shell.ui->settingsPanel();
        const QRect settingsArea(settings.mapTo(shell.ui, QPoint(0, 0)), settings.size());
        QVERIFY(shell.ui->rect().contains(settingsArea));
        for (OptionRow *row : {&settings.notificationRow(), &settings.minimizeRow(), &settings.playOnStartRow(),
                               &settings.autostartRow()}) {
            QVERIFY2(!QRect(row->mapTo(shell.ui, QPoint(0, 0)), row->size()).intersects(switchArea),
                     qPrintable(row->text()));
        }
    }

    // The request box at the window's smallest size with all four validation messages shown:
    // nothing of the form is cut off or covered by what lies around the right column.
    void requestFormFitsWithEveryMessageShown()
    {
        QNetworkAccessManager network;
        RecordingUrlLauncher launcher;
        StationStatus status;
        Shell shell(*prefs, launcher);
        // An empty form fails its checks before anything is sent, so the address is never used.
        auto *box = new Wunschbox(status, shell.ui->snackbarHost(), network, shell.clock,
                                  QUrl(QStringLiteral("http://127.0.0.1:9/app/sendwunsch.php")));
        shell.ui->setWunschboxPanel(box);
        shell.show();
        status.setData(QStringLiteral("Ein Titel"), QStringLiteral("Lena"), QString(), true);
        // Without messages the fields keep their full 20 px apart.
        for (int i = 1; i < wunschFieldCount; ++i) {
            const QWidget *above = box->field(static_cast<WunschField>(i - 1));
            QCOMPARE(box->field(static_cast<WunschField>(i))->y() - above->geometry().bottom() - 1, 20);
        }
        clickAt(box->sendButton(), box->sendButton()->rect().center());
        for (int i = 0; i < wunschFieldCount; ++i) {
            QVERIFY(!box->field(static_cast<WunschField>(i))->errorText().isEmpty());
        }
        settleLayouts();
        QCOMPARE(shell.window()->size(), QSize(800, 750));

        const QRect window = shell.ui->rect();
        const auto area = [&shell](QWidget *widget) {
            return QRect(widget->mapTo(shell.ui, QPoint(0, 0)), widget->size());
        };
        const QRect website = area(&shell.ui->websiteButton());
        const QRect settings = area(&shell.ui->settingsPanel());
        const QRect themeSwitch = area(&shell.ui->themeSwitch());
        QVERIFY(window.contains(website));
        QVERIFY(!website.intersects(settings));
        QVERIFY(!website.intersects(themeSwitch));
        for (int i = 0; i < wunschFieldCount; ++i) {
            TextField *field = box->field(static_cast<WunschField>(i));
            const QByteArray name = field->label().toUtf8();
            const QRect place = area(field);
            // The field keeps its full height, so the message under it has its room.
            QVERIFY2(field->height() == field->sizeHint().height(), name);
            QVERIFY2(window.contains(place), name);
            QVERIFY2(!place.intersects(website), name);
            QVERIFY2(!place.intersects(settings), name);
            QVERIFY2(!place.intersects(themeSwitch), name);
            // The message shows in the error colour in the field's lowest line.
            const QRect messageLine(place.left(), place.bottom() - 15, place.width(), 16);
            QVERIFY2(countNear(shell.ui, darkScheme().error, messageLine) > 30, name);
        }
    }

    void snackbarsShowAlongTheWindowBottom()
    {
        RecordingUrlLauncher launcher;
        Shell shell(*prefs, launcher);
        shell.show();
        shell.ui->snackbarHost().show(QStringLiteral("Wunsch wird gesendet..."), 4s);
        QWidget *bar = shell.ui->snackbarHost().currentWidget();
        QVERIFY(bar);
        QCOMPARE(bar->parentWidget(), shell.ui);
        QVERIFY(bar->geometry().bottom() > shell.ui->height() - 30);
        // A click there goes through the message to the content beneath.
        QWidget *beneath = shell.ui->childAt(bar->geometry().center());
        QVERIFY(beneath);
        QVERIFY(beneath != bar && !bar->isAncestorOf(beneath));
    }

    void websiteButtonOpensTheHomePage_data()
    {
        QTest::addColumn<bool>("launchable");
        QTest::newRow("a browser is there") << true;
        QTest::newRow("nothing opens web addresses") << false;
    }

    void websiteButtonOpensTheHomePage()
    {
        QFETCH(bool, launchable);
        RecordingUrlLauncher launcher;
        launcher.launchable = launchable;
        Shell shell(*prefs, launcher);
        shell.show();
        RaisedButton &button = shell.ui->websiteButton();
        QCOMPARE(button.text(), QStringLiteral("Ab zur Website"));
        QCOMPARE(button.iconName(), QStringLiteral("open_in_browser"));
        clickAt(&button, button.rect().center());

        const QUrl home = shell.homePage;
        QCOMPARE(launcher.asked, QList<QUrl>{home});
        QCOMPARE(launcher.launched, launchable ? QList<QUrl>{home} : QList<QUrl>{});
        QVERIFY(shell.ui->snackbarHost().currentText().isEmpty());
    }

    // The stream's keys work wherever the focus is, except in a control that uses the key
    // itself: a text field types the space, a focused button presses itself.
    void keysForTheStream()
    {
        RecordingUrlLauncher launcher;
        Shell shell(*prefs, launcher);
        auto *panel = new QWidget;
        auto *field = new TextField(QStringLiteral("Name"), 1, panel);
        auto *button = new RaisedButton(QString(), QStringLiteral("Senden"), panel);
        auto *layout = new QVBoxLayout(panel);
        layout->addWidget(field);
        layout->addWidget(button);
        shell.ui->setWunschboxPanel(panel);
        shell.show();
        QSignalSpy toggles(shell.ui, &MainView::playPauseRequested);
        QSignalSpy plays(shell.ui, &MainView::playRequested);
        QSignalSpy stops(shell.ui, &MainView::stopRequested);
        QSignalSpy quits(shell.ui, &MainView::quitRequested);
        QSignalSpy presses(button, &RaisedButton::clicked);
        QWindow *window = shell.window()->windowHandle();

        shell.window()->setFocus();
        QCOMPARE(QApplication::focusWidget(), shell.ui);
        QTest::keyClick(window, Qt::Key_Space);
        // keyClick knows no media keys; they reach the focus widget as the platform sends them.
        for (const Qt::Key key :
             {Qt::Key_MediaTogglePlayPause, Qt::Key_MediaPlay, Qt::Key_MediaPause, Qt::Key_MediaStop}) {
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key, QString(), Qt::NoModifier);
        }
        QCOMPARE(toggles.count(), 2);
        QCOMPARE(plays.count(), 1);
        QCOMPARE(stops.count(), 2);

        field->editor()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(field->text(), QStringLiteral(" "));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(presses.count(), 1);
        QCOMPARE(toggles.count(), 2);

        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.count(), 1);
    }

    void tabReachesEveryControlInReadingOrder_data()
    {
        QTest::addColumn<QSize>("windowSize");
        QTest::newRow("default size") << QSize(800, 750);
        // What start-up makes on a 1366 x 768 laptop, and on 1920 x 1080 at 150 %.
        QTest::newRow("1366 x 768") << QSize(800, 720);
        QTest::newRow("1280 x 720") << QSize(800, 672);
        QTest::newRow("1024 x 600") << QSize(800, 552);
    }

    // With the real panels in their places, Tab visits every control once, in reading order
    // (the left column, the right column, then the settings and the theme switch), each has a
    // German name for a screen reader, and in a window lower than the content each control is
    // scrolled into view as it takes the keyboard.
    void tabReachesEveryControlInReadingOrder()
    {
        QFETCH(QSize, windowSize);
        ApplicationUnderTest run(*prefs);
        MainView &ui = run.application.mainView();
        // A moderator on air, and the request box open.
        run.application.status().setData(QStringLiteral("Ein Titel"), QStringLiteral("Lena"), QString(), true);
        showAt(run, windowSize);
        OnAir *onAir = run.application.onAir();
        QWidget *viewport = ui.scrollArea().viewport();
        const auto inView = [&](QWidget *widget) {
            const QRect visible(viewport->mapTo(&ui, QPoint(0, 0)), viewport->size());
            const QRect area(widget->mapTo(&ui, QPoint(0, 0)), widget->size());
            return viewport->isAncestorOf(widget) ? visible.contains(area) : ui.rect().contains(area);
        };

        QStringList visited;
        run.window.window()->setFocus();
        for (int step = 0; step < 30; ++step) {
            QTest::keyClick(run.window.window()->windowHandle(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            QVERIFY(focused);
            // The name a screen reader gets, which for a button is its text.
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focused);
            QVERIFY(accessible);
            const QString name = accessible->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), focused->metaObject()->className());
            QVERIFY2(inView(focused), qPrintable(name));
            if (!visited.isEmpty() && name == visited.first()) {
                break;
            }
            visited.append(name);
        }
        QCOMPARE(visited,
                 (QStringList{
                     QStringLiteral("Ein Titel"),
                     QStringLiteral("Merken"),
                     QStringLiteral("Zuletzt gespielt"),
                     QStringLiteral("Abspielen"),
                     QStringLiteral("Lautstärke"),
                     QStringLiteral("Schlaftimer"),
                     QStringLiteral("Automatisch mit Discord verbinden"),
                     QStringLiteral("Neu mit Discord verbinden"),
                     QStringLiteral("Name"),
                     QStringLiteral("Song-Wunsch"),
                     QStringLiteral("Alternativer Song-Wunsch"),
                     QStringLiteral("Grüße"),
                     QStringLiteral("Senden"),
                     QStringLiteral("Ab zur Website"),
                     SettingsPanel::notificationText,
                     SettingsPanel::minimizeText,
                     SettingsPanel::playOnStartText,
                     SettingsPanel::autostartText,
                     SettingsPanel::titleToastsText,
                     QStringLiteral("Dunkles Design"),
                 }));
        QCOMPARE(onAir->findChild<ElidedText *>(QStringLiteral("title"))->accessibleDescription(),
                 QStringLiteral("Ein Klick sucht im Web nach diesem Titel"));
    }

private:
    std::unique_ptr<PlayerSettings> prefs;
};

UI_TEST_MAIN(TestMainView)
#include "test_mainview.moc"
