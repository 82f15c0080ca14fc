/*
 * Drives a HistoryWindow through real key, mouse and context menu events and checks what it shows,
 * speaks, copies, opens and signals. Most tests build a Fixture, which writes a history file,
 * loads it and creates the window on it; they then change the history, the favourites, the station
 * status or the settings and expect the open window to follow. Results are read from the list's
 * model, from grabbed pixels, from the accessibility texts, from the clipboard and from a launcher
 * that records addresses. Model and state changes are checked at once, while repaints and popups
 * are waited for.
 */
#include "panels/historywindow.h"
#include "panels/searchaddress.h"
#include "recordingurllauncher.h"
#include "station/favourites.h"
#include "station/historyfile.h"
#include "station/stationstatus.h"
#include "station/titlehistory.h"
#include "storage/playersettings.h"
#include "tooltips.h"
#include "ui/colorschemes.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Handed to the window and to searchAddress() alike, so the expected addresses are built the same
// way as the opened ones.
const QString prefix = QStringLiteral("https://search.example/search?q=");

// A history with a title from yesterday evening and one from today, as a file of an earlier run.
struct Fixture {
    // The order matters: the file has to be complete before load() reads it, and the window is
    // made last because it is given all the others. The older title is written first, as in a file
    // that grows at its end.
    Fixture()
    {
        QFile file(QDir(folder.path()).filePath(HistoryFile::fileName));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(HistoryFile::line({yesterday, QStringLiteral("Gestern Abend"), QStringLiteral("Autostream")}));
            file.write(HistoryFile::line({today, QStringLiteral("Rock & Roll #1"), QStringLiteral("Mia")}));
        }
        // Closing writes out what QFile still buffers; load() opens the file by its folder and
        // would miss it otherwise.
        file.close();
        history = std::make_unique<TitleHistory>(folder.path());
        history->load();
        favourites = std::make_unique<Favourites>(folder.path());
        window = std::make_unique<HistoryWindow>(*history, *favourites, status, prefs, launcher, prefix);
    }

    // A failing QVERIFY returns from this helper only. The test is marked as failed, but its body
    // goes on after the call.
    void present()
    {
        window->present();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    QListView &list() { return window->list(); }
    // In the viewport's coordinates, so clicks at this point have to go to the viewport and not to
    // the list.
    QPoint rowCentre(int row) { return list().visualRect(list().model()->index(row, 0)).center(); }

    // What a screen reader reads for each row, top to bottom.
    QStringList spokenRows()
    {
        // Children with another role than ListItem are left out. Without an accessible interface
        // for the list the result is empty, so a comparison fails instead of crashing.
        QStringList rows;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&list());
        for (int child = 0; node && child < node->childCount(); ++child) {
            QAccessibleInterface *row = node->child(child);
            if (row->role() == QAccessible::ListItem) {
                rows.append(row->text(QAccessible::Name));
            }
        }
        return rows;
    }

    // The time is fixed, so a row's "22:15" can be written out in a test; only the date moves with
    // the day of the run.
    const QDateTime yesterday{QDate::currentDate().addDays(-1), QTime(22, 15)};
    const QDateTime today = QDateTime::currentDateTime();
    // Holds the history and favourites files of this one test and removes them at the end, so no
    // test sees the titles or marks of another.
    QTemporaryDir folder;
    PlayerSettings prefs;
    RecordingUrlLauncher launcher;
    std::unique_ptr<TitleHistory> history;
    std::unique_ptr<Favourites> favourites;
    // Without any data set the request box counts as closed, which the wish test starts from.
    StationStatus status;
    // Declared last and so destroyed first, while the history, favourites, status, settings and
    // launcher it was given still exist.
    std::unique_ptr<HistoryWindow> window;
};

// Compares the whole visible text, so a changed label gives null. Callers verify the result before
// they use it, or have found the same label before.
QAction *actionLabelled(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// Null while no popup is open or while the open one is not a menu, so it can be polled with
// QTRY_VERIFY both for opening and for closing.
QMenu *openPopup()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}
} // namespace

class TestHistoryWindow : public QObject {
    Q_OBJECT

private slots:
    // Points QStandardPaths at its test locations, away from the user's own files.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void showsNewestFirstAndFollowsNewTitles()
    {
        Fixture fixture;
        fixture.present();
        QCOMPARE(fixture.window->windowTitle(), QStringLiteral("Zuletzt gespielt"));
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(fixture.window.get());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Zuletzt gespielt"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(&fixture.list());
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Zuletzt gespielte Titel"));
        // A row of today speaks time, title and moderator; one of an earlier day has the date
        // after the time, as in "22:15, 01.03.2026, Gestern Abend, Autostream".
        const QString todayRow =
            fixture.today.toString(QStringLiteral("HH:mm")) + QStringLiteral(", Rock & Roll #1, Mia");
        const QString yesterdayRow = QStringLiteral("22:15, ")
            + fixture.yesterday.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", Gestern Abend, Autostream");
        QCOMPARE(fixture.spokenRows(), (QStringList{todayRow, yesterdayRow}));
        // The keyboard starts on the newest title.
        QCOMPARE(QApplication::focusWidget(), &fixture.list());
        // The list has the focus and a current row as soon as the window is shown. Other tests
        // rely on it when they press Down or use the mark button without choosing a row first.
        QCOMPARE(fixture.list().currentIndex().row(), 0);

        // Kept to show later that the rows were really painted anew and not only changed in the
        // model.
        const QImage before = fixture.list().viewport()->grab().toImage();
        fixture.history->note(QStringLiteral("Ganz neu"), QStringLiteral("Jan"));
        // Read from the view's rows: without a screen reader attached Qt keeps the accessible
        // rows it made before, and tells them of changes only while one listens.
        const QAbstractItemModel *rows = fixture.list().model();
        // Checked without waiting: the model takes the new title in during the call to note().
        QCOMPARE(rows->rowCount(), 3);
        // The time comes from the moment of note(), so it is cut off before comparing: "14:03,
        // Ganz neu, Jan" becomes "Ganz neu, Jan".
        QCOMPARE(rows->index(0, 0).data(Qt::AccessibleTextRole).toString().section(QStringLiteral(", "), 1),
                 QStringLiteral("Ganz neu, Jan"));
        QCOMPARE(rows->index(1, 0).data(Qt::AccessibleTextRole).toString(), todayRow);
        // It is drawn at the top, where the newest was.
        QTRY_VERIFY(fixture.list().viewport()->grab().toImage() != before);
        // Asks the view which row lies at the top position, so a list scrolled away from its new
        // first row would fail here.
        QCOMPARE(fixture.list().indexAt(fixture.rowCentre(0)).data().toString(), QStringLiteral("Ganz neu"));
    }

    // Before the first title the list says so, to the eye and to a screen reader; the first
    // title takes its place.
    void anEmptyHistorySaysSo()
    {
        // Built by hand, since Fixture always writes two titles. The folder is empty, so load()
        // finds no earlier history.
        QTemporaryDir folder;
        PlayerSettings prefs;
        RecordingUrlLauncher launcher;
        TitleHistory history(folder.path());
        history.load();
        Favourites favourites(folder.path());
        StationStatus status;
        HistoryWindow window(history, favourites, status, prefs, launcher, prefix);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QListView &list = window.list();
        QCOMPARE(list.accessibleDescription(), QStringLiteral("Noch keine Titel gespielt"));
        // A point near the corner, clear of the centred text, gives the colour to compare with.
        const QColor background = list.viewport()->grab().toImage().pixelColor(2, 2);
        // Whether anything but the background is drawn in the band across the list's middle.
        const auto middleDrawn = [&list, background] {
            // The band is 16 pixels high: in a viewport 300 high it covers rows 142 to 157. The
            // first pixel that differs ends the search.
            const QImage image = list.viewport()->grab().toImage();
            for (int y = image.height() / 2 - 8; y < image.height() / 2 + 8; ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) != background) {
                        return true;
                    }
                }
            }
            return false;
        };
        // Has to hold before the title comes. It proves that the check can see the text, so that
        // its later "nothing drawn" means something.
        QVERIFY(middleDrawn());

        history.note(QStringLiteral("Erster Titel"), QStringLiteral("Mia"));
        // The description changes during note(), but the viewport is painted later, hence the
        // waiting check below. The single row sits at the top and leaves the middle band empty.
        QVERIFY(list.accessibleDescription().isEmpty());
        QTRY_VERIFY(!middleDrawn());
        QCOMPARE(list.indexAt(list.visualRect(list.model()->index(0, 0)).center()).data().toString(),
                 QStringLiteral("Erster Titel"));
    }

    // Both ways have to end at the same address, so the test compares with one expected value.
    void searchesForTheRowsTitle_data()
    {
        QTest::addColumn<bool>("withKeys");
        QTest::newRow("click") << false;
        QTest::newRow("arrow down and Enter") << true;
    }

    void searchesForTheRowsTitle()
    {
        QFETCH(bool, withKeys);
        Fixture fixture;
        // Makes three rows: "Neuester" at 0, "Rock & Roll #1" at 1 and "Gestern Abend" at 2. The
        // wanted title is thus not the row the keyboard starts on, and a search for the first row
        // would be noticed.
        fixture.history->note(QStringLiteral("Neuester"), QStringLiteral("Jan"));
        fixture.present();
        if (withKeys) {
            // From row 0, where the list starts, to row 1, the same row the click takes.
            QTest::keyClick(&fixture.list(), Qt::Key_Down);
            QTest::keyClick(&fixture.list(), Qt::Key_Return);
        } else {
            QTest::mouseClick(fixture.list().viewport(), Qt::LeftButton, {}, fixture.rowCentre(1));
        }
        // Comparing the whole list also shows that one activation opens one address, not two.
        QCOMPARE(fixture.launcher.launched, (QList<QUrl>{searchAddress(prefix, QStringLiteral("Rock & Roll #1"))}));
        // The whole title is the query's value, "&" and "#" included.
        QCOMPARE(fixture.launcher.launched.value(0).query(QUrl::FullyDecoded), QStringLiteral("q=Rock & Roll #1"));

        // Nothing opens where no browser can open the address.
        fixture.launcher.launchable = false;
        // Works after the click as well, because clicking made row 1 the current one. Up leads to
        // row 0, "Neuester". Key_Enter is the key on the number pad, where Key_Return above is the
        // main one.
        QTest::keyClick(&fixture.list(), Qt::Key_Up);
        QTest::keyClick(&fixture.list(), Qt::Key_Enter);
        // The launcher was asked both times, but only the first address was launched, so launched
        // stays at 1.
        QCOMPARE(fixture.launcher.asked.size(), 2);
        QCOMPARE(fixture.launcher.asked.last(), searchAddress(prefix, QStringLiteral("Neuester")));
        QCOMPARE(fixture.launcher.launched.size(), 1);
    }

    void theMenuCopiesTheTitle_data()
    {
        QTest::addColumn<bool>("fromKeyboard");
        QTest::addColumn<QString>("copied");
        // A right click means the row under the pointer, although row 0 is still the current one;
        // the menu key has no pointer and means the current row.
        QTest::newRow("right click on the second row") << false << QStringLiteral("Gestern Abend");
        QTest::newRow("menu key on the current row") << true << QStringLiteral("Rock & Roll #1");
    }

    void theMenuCopiesTheTitle()
    {
        QFETCH(bool, fromKeyboard);
        QFETCH(QString, copied);
        Fixture fixture;
        fixture.present();
        // A known text in the clipboard keeps the result of an earlier data row from passing for
        // this one's.
        QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
        QWidget *viewport = fixture.list().viewport();
        const QPoint at = fixture.rowCentre(1);
        if (fromKeyboard) {
            // A keyboard event goes to the list, which has the focus, and a mouse event to the
            // viewport, whose coordinates rowCentre() uses. Each carries its position in the
            // coordinates of the widget it is sent to.
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                    fixture.list().mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(&fixture.list(), &event);
        } else {
            QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
            QApplication::sendEvent(viewport, &event);
        }
        // Polled, so the menu may also open after the event has been handled.
        QTRY_VERIFY(openPopup());
        QMenu *menu = openPopup();
        QAction *copy = actionLabelled(*menu, QStringLiteral("Titel kopieren"));
        QVERIFY(copy);
        // Clicked at the place where the menu draws the action, the way a user does it, so that
        // the menu closes by itself as checked below.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QTRY_VERIFY(!openPopup());
        // Neither opening the menu nor copying may count as activating the row, which would start
        // a search.
        QVERIFY(fixture.launcher.launched.isEmpty());
    }

    // "Diesen Titel wünschen": only while the station's request box is open, saying why not
    // otherwise, and available as soon as it opens, the window still open.
    void aRowCanBeWishedWhileTheBoxIsOpen()
    {
        Fixture fixture;
        fixture.present();
        // Created before anything is pressed, so it counts wishes from the button and from the
        // menu alike.
        QSignalSpy wished(fixture.window.get(), &HistoryWindow::wishRequested);
        QAbstractButton *button = fixture.window->wishButton();
        QCOMPARE(button->accessibleName(), QStringLiteral("Diesen Titel wünschen"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(button->accessibleDescription(), QStringLiteral("Die Wunschbox ist gerade geschlossen"));
        // Labels that exist but are hidden do not count. This way the same helper shows the reason
        // appearing while the box is closed and going away when it opens.
        const auto visibleTexts = [&fixture] {
            QStringList texts;
            for (const QLabel *label : fixture.window->findChildren<QLabel *>()) {
                if (label->isVisible()) {
                    texts.append(label->text());
                }
            }
            return texts;
        };
        QCOMPARE(visibleTexts(), QStringList{QStringLiteral("Die Wunschbox ist gerade geschlossen")});
        QContextMenuEvent closedMenu(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                     fixture.list().mapToGlobal(QPoint(5, 5)));
        // The menu keeps the entry while the box is closed. It is disabled and gives the reason as
        // its tool tip, so it does not vanish without a word.
        QApplication::sendEvent(&fixture.list(), &closedMenu);
        QTRY_VERIFY(openPopup());
        QAction *wishAction = actionLabelled(*openPopup(), QStringLiteral("Diesen Titel wünschen"));
        QVERIFY(wishAction);
        QVERIFY(!wishAction->isEnabled());
        QCOMPARE(wishAction->toolTip(), QStringLiteral("Die Wunschbox ist gerade geschlossen"));
        // Has to go before the second menu is asked for, or openPopup() could return this old one
        // with its disabled action.
        openPopup()->close();

        // The last argument opens the request box. The button is checked right after it, with no
        // event loop in between, so the window has to react within the call.
        fixture.status.setData(QStringLiteral("Jetzt"), QStringLiteral("Mia"), QString(), true);
        QVERIFY(button->isEnabled());
        QCOMPARE(visibleTexts(), QStringList());
        // Moves from row 0 to row 1, "Gestern Abend". The button wishes for the current row, not
        // for the title now playing, "Jetzt".
        QTest::keyClick(&fixture.list(), Qt::Key_Down);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(wished.size(), 1);
        QCOMPARE(wished.first().first().toString(), QStringLiteral("Gestern Abend"));

        // Opened with the same row current, so the menu has to send the same title through the
        // same signal and bring the count to 2.
        QContextMenuEvent openMenu(QContextMenuEvent::Keyboard, QPoint(5, 5), fixture.list().mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&fixture.list(), &openMenu);
        QTRY_VERIFY(openPopup());
        QMenu *menu = openPopup();
        wishAction = actionLabelled(*menu, QStringLiteral("Diesen Titel wünschen"));
        QVERIFY(wishAction->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(wishAction).center());
        QCOMPARE(wished.size(), 2);
        QCOMPARE(wished.last().first().toString(), QStringLiteral("Gestern Abend"));
    }

    // A marked title carries a star, "Gemerkt" shows the marked ones only, and unmarking
    // takes it out there at once.
    void marksShowAndCanBeListedAlone()
    {
        // Row 0, "Rock & Roll #1", is current from the start, so the first click on the mark
        // button marks that title.
        Fixture fixture;
        fixture.present();
        QAbstractButton *mark = fixture.window->markButton();
        QCOMPARE(mark->accessibleName(), QStringLiteral("Merken"));
        const QColor red = fixture.window->palette().color(QPalette::Highlight);
        // Whether the row's end shows the star in the station's red.
        const auto starShown = [&fixture, red](int row) {
            // Only the last 60 pixels of the row are searched: in a row 400 wide, x runs from 340
            // to 399. The colour has to match exactly, so blended pixels at the star's rim do not
            // count, but its filled inside does.
            const QRect place = fixture.list().visualRect(fixture.list().model()->index(row, 0));
            const QImage image = fixture.list().viewport()->grab(place).toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = image.width() - 60; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) == red) {
                        return true;
                    }
                }
            }
            return false;
        };
        // Also shows that the highlight of the current row does not itself bring this red to the
        // row's end.
        QVERIFY(!starShown(0));
        QTest::mouseClick(mark, Qt::LeftButton, {}, mark->rect().center());
        QVERIFY(fixture.favourites->isMarked(QStringLiteral("Rock & Roll #1")));
        // The accessible name says what the next press does, while the visible text says how
        // things stand.
        QCOMPARE(mark->accessibleName(), QStringLiteral("Nicht mehr merken"));
        QCOMPARE(mark->text(), QStringLiteral("Gemerkt"));
        // Waits for the repaint. Once row 0 has its star, row 1 can be checked without waiting,
        // since both are painted from the same marks.
        QTRY_VERIFY(starShown(0));
        QVERIFY(!starShown(1));

        QAbstractButton *markedOnly = fixture.window->markedOnlyButton();
        QCOMPARE(markedOnly->accessibleName(), QStringLiteral("Gemerkt"));
        QTest::mouseClick(markedOnly, Qt::LeftButton, {}, markedOnly->rect().center());
        QVERIFY(markedOnly->isChecked());
        // Only the marked title is left, and the list's accessible name changes with the choice,
        // so a screen reader can tell the two lists apart.
        QCOMPARE(fixture.list().model()->rowCount(), 1);
        QCOMPARE(fixture.list().model()->index(0, 0).data().toString(), QStringLiteral("Rock & Roll #1"));
        QCOMPARE(fixture.list().accessibleName(), QStringLiteral("Gemerkte Titel"));

        // The menu there copies all marked titles, one a line, and unmarks.
        fixture.favourites->mark({fixture.yesterday, QStringLiteral("Noch eins"), QStringLiteral("Jan")});
        // Marked from outside the window while the marked titles are shown, and the list takes it
        // in at once.
        QCOMPARE(fixture.list().model()->rowCount(), 2);
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5), fixture.list().mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&fixture.list(), &event);
        QTRY_VERIFY(openPopup());
        QMenu *menu = openPopup();
        QAction *copyAll = actionLabelled(*menu, QStringLiteral("Alle gemerkten Titel kopieren"));
        QVERIFY(copyAll);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copyAll).center());
        // "Noch eins" was marked last and comes first, although its time is the older one. The
        // titles are joined by a line break, with none at the end, and carry neither time nor
        // moderator.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Noch eins\nRock & Roll #1"));

        fixture.favourites->unmark(QStringLiteral("Noch eins"));
        // Chooses the remaining row outright, because rows have come and gone and the button acts
        // on the current one.
        fixture.list().setCurrentIndex(fixture.list().model()->index(0, 0));
        QTest::mouseClick(mark, Qt::LeftButton, {}, mark->rect().center());
        QCOMPARE(fixture.list().model()->rowCount(), 0);
        // Another text than for an empty history: titles were played, but none is marked.
        QCOMPARE(fixture.list().accessibleDescription(), QStringLiteral("Noch keine Titel gemerkt"));

        fixture.window->showMarkedOnly(false);
        // Unmarking took the titles out of the favourites only. "Noch eins" was never in the
        // history, so the count is back to the fixture's two.
        QCOMPARE(fixture.list().model()->rowCount(), 2);
        QVERIFY(!starShown(0));
    }

    void followsTheTheme()
    {
        Fixture fixture;
        // Set after the window was made but before it is shown, so the first picture already has
        // to be dark.
        fixture.prefs.darkmode.set(true);
        fixture.present();
        // Samples the middle of the window, 3 pixels above its lower edge, where the plain surface
        // shows. Each call to grab() renders the window afresh, so no repaint has to be waited
        // for.
        const auto background = [&fixture] {
            return fixture.window->grab().toImage().pixelColor(fixture.window->width() / 2,
                                                               fixture.window->height() - 3);
        };
        QCOMPARE(background(), darkScheme().surface);
        // Switched with the window open: palette and picture have to change within this call.
        fixture.prefs.darkmode.set(false);
        QCOMPARE(fixture.window->palette().color(QPalette::Window), lightScheme().surface);
        QCOMPARE(background(), lightScheme().surface);
        QCOMPARE(fixture.window->palette().color(QPalette::WindowText), lightScheme().onSurface);
    }

    // Resting the pointer on a row cut off shows its title and moderator whole, as text; a row
    // that fits has no tool tip.
    void aRowCutOffShowsItWholeAsItsToolTip_data()
    {
        // Repeated until the text is wider than a row. Trimming drops the space the last
        // repetition would leave at the end.
        const QString longTitle =
            QStringLiteral("Ein sehr langer Titel ") + QStringLiteral("mit vielen Wörtern ").repeated(6).trimmed();
        const QString longName = QStringLiteral("Moderatorin mit einem ausgesprochen langen Namen ").repeated(3);
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<QString>("toolTip");
        // An empty expected text means no tool tip. If either part is cut off, both are shown with
        // a line break between them; without a moderator there is no line break either.
        QTest::newRow("fits") << QStringLiteral("Kurz") << QStringLiteral("Mia") << QString();
        QTest::newRow("title cut off") << longTitle << QStringLiteral("Mia") << longTitle + QStringLiteral("\nMia");
        QTest::newRow("without a moderator") << longTitle << QString() << longTitle;
        QTest::newRow("moderator cut off") << QStringLiteral("Kurz") << longName << QStringLiteral("Kurz\n") + longName;
        // Qt may take a tool tip with tags for rich text. The tags and the "&" therefore have to
        // come back as the characters they are.
        const QString markup = QStringLiteral("<b>Fett</b> & <i>schräg</i> ") + longTitle;
        QTest::newRow("markup stays text") << markup << QStringLiteral("Mia") << markup + QStringLiteral("\nMia");
    }

    void aRowCutOffShowsItWholeAsItsToolTip()
    {
        QFETCH(QString, title);
        QFETCH(QString, moderator);
        QFETCH(QString, toolTip);
        Fixture fixture;
        // Noted last, so it becomes row 0, with the fixture's short titles below it.
        fixture.history->note(title, moderator);
        fixture.present();

        QCOMPARE(toolTipAt(fixture.list().viewport(), fixture.rowCentre(0)), toolTip);
        // The rows below keep to themselves.
        QCOMPARE(toolTipAt(fixture.list().viewport(), fixture.rowCentre(1)), QString());
    }

    void timeText_data()
    {
        QTest::addColumn<QDateTime>("seen");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");
        const QDate day(2026, 3, 2);
        // The seconds are dropped, not rounded: 07:05:59 gives "07:05".
        QTest::newRow("today") << QDateTime(day, QTime(7, 5, 59)) << day << QStringLiteral("07:05");
        // Seen on the day before, so the date is added even if only minutes have passed since: the
        // calendar day decides, not the hours in between.
        QTest::newRow("just before midnight")
            << QDateTime(day.addDays(-1), QTime(23, 59)) << day << QStringLiteral("23:59, 01.03.2026");
        // Same day and month as today but another year, so the comparison has to take in the whole
        // date.
        QTest::newRow("a year ago") << QDateTime(day.addYears(-1), QTime(12, 0)) << day
                                    << QStringLiteral("12:00, 02.03.2025");
    }

    void timeText()
    {
        QFETCH(QDateTime, seen);
        QFETCH(QDate, today);
        QFETCH(QString, text);
        // Today's date is passed in, so the result does not depend on when the test runs.
        QCOMPARE(HistoryWindow::timeText(seen, today), text);
    }
};

// The tests show widgets, so they need the application object and event loop this macro sets up.
QTEST_MAIN(TestHistoryWindow)
#include "test_historywindow.moc"
