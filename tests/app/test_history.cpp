/*
 * Runs the whole program inside ApplicationUnderTest and feeds it station answers through
 * StationStatus::setData, then follows the titles into TitleHistory, the history window and the
 * files on disk. A restart is played by letting one ApplicationUnderTest go out of scope and
 * building another with the same PlayerSettings. The tests share the history and favourites files
 * of one test folder, so init() removes both before each test. initTestCase() has to set the test
 * mode and the names first, because the path of both files is derived from them.
 */
#include "applicationundertest.h"
#include "panels/historywindow.h"
#include "panels/onair.h"
#include "panels/searchaddress.h"
#include "panels/wunschbox.h"
#include "station/favourites.h"
#include "station/historyfile.h"
#include "station/titlehistory.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/textfield.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {
// The program's window once start-up has shown it.
void showWindow(ApplicationUnderTest &run)
{
    QWidget *window = run.window.window();
    QTRY_VERIFY(window->isVisible());
    // One fixed size gives the same layout on each run, which matters to the test that clicks the
    // history button by window coordinates.
    window->resize(800, 750);
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Worked out anew on each call from the test mode and the application's names, so it gives the
// program's own path only after initTestCase() has set them.
QString historyFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(HistoryFile::fileName);
}
} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Sends the standard paths to a test folder. Without it, init() would delete the history
        // and marks of the person running the tests.
        QStandardPaths::setTestModeEnabled(true);
        // Windows are closed and destroyed between steps here; by default Qt would quit once the
        // last visible one closes.
        QApplication::setQuitOnLastWindowClosed(false);
        // As main names the program: the names choose the folder the history lives in.
        QApplication::setOrganizationName(QStringLiteral("VARNEL-RADIO"));
        QApplication::setApplicationName(QStringLiteral("VARNEL-RADIO Player"));
    }

    void init()
    {
        // A missing file makes remove() return false, which is fine here: only an empty start
        // matters, since the tests compare exact row counts.
        QFile::remove(historyFile());
        // The marks lie beside the history. One left from an earlier run would add a row to the
        // marked-only list, which is expected to hold exactly one.
        QFile::remove(QFileInfo(historyFile()).dir().filePath(Favourites::fileName));
    }

    void theStatusFillsTheHistoryAcrossARestart()
    {
        PlayerSettings prefs;
        {
            // The block ends the first run before the second one is built, so the second has only
            // the files to learn from.
            ApplicationUnderTest run(prefs);
            StationStatus &status = run.application.status();
            TitleHistory &history = run.application.history();
            // The first answer counts; a new moderator alone, the same title again, and no title
            // add nothing; the moderator is the one of the answer that brought the title.
            status.setData(QStringLiteral("Erster Titel"), QStringLiteral("Autostream"), QString(), false);
            status.setData(QStringLiteral("Erster Titel"), QStringLiteral("Mia"), QString(), false);
            status.setData(QString(), QStringLiteral("Mia"), QString(), false);
            // The empty answer before this one does not make the title new again: it is still the
            // last title known, so no row is added.
            status.setData(QStringLiteral("Erster Titel"), QStringLiteral("Mia"), QString(), false);
            status.setData(QStringLiteral("Zweiter Titel"), QStringLiteral("Jan"), QString(), true);
            // Five answers, two rows: the first brought "Erster Titel", the fifth "Zweiter Titel".
            // The newest stands at row 0.
            QCOMPARE(history.rowCount(), 2);
            QCOMPARE(history.at(0).title, QStringLiteral("Zweiter Titel"));
            QCOMPARE(history.at(0).moderator, QStringLiteral("Jan"));
            QCOMPARE(history.at(1).title, QStringLiteral("Erster Titel"));
            QCOMPARE(history.at(1).moderator, QStringLiteral("Autostream"));
            QCOMPARE(history.filePath(), historyFile());
            QVERIFY(historyFile().contains(QStringLiteral("/VARNEL-RADIO/VARNEL-RADIO Player/")));
        }
        ApplicationUnderTest again(prefs);
        TitleHistory &history = again.application.history();
        // Read once the window's first frame is out.
        QTRY_COMPARE(history.rowCount(), 2);
        // No answer was given to this second run, so these rows can only come from the file.
        QCOMPARE(history.at(0).title, QStringLiteral("Zweiter Titel"));
        QCOMPARE(history.at(1).moderator, QStringLiteral("Autostream"));
    }

    void opensFromTheOnAirButtonAndCtrlH()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        run.application.status().setData(QStringLiteral("Abendlied"), QStringLiteral("Mia"), QString(), false);
        showWindow(run);
        QWidget *window = run.window.window();
        OnAir *onAir = run.application.onAir();
        IconButton &button = onAir->historyButton();
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&button);
        QCOMPARE(node->role(), QAccessible::Button);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Zuletzt gespielt"));
        // Null until the history is first opened, so the pointer is fetched only after the click.
        QVERIFY(!run.application.historyWindow());

        // A click where the button is drawn, as a hand would.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button.mapTo(window, button.rect().center()));
        QTRY_VERIFY(run.application.historyWindow() && run.application.historyWindow()->isVisible());
        HistoryWindow *history = run.application.historyWindow();
        QCOMPARE(history->windowTitle(), QStringLiteral("Zuletzt gespielt"));
        QCOMPARE(history->list().model()->index(0, 0).data().toString(), QStringLiteral("Abendlied"));

        // The row searches as the on-air title does.
        QTest::keyClick(&history->list(), Qt::Key_Return);
        QCOMPARE(run.urlLauncher.launched.size(), 1);
        // The title on air is also "Abendlied", so both launches must carry the same address.
        onAir->search();
        QCOMPARE(run.urlLauncher.launched.size(), 2);
        QCOMPARE(run.urlLauncher.launched.at(0), run.urlLauncher.launched.at(1));

        // It follows the station while open.
        run.application.status().setData(QStringLiteral("Nachtlied"), QStringLiteral("Jan"), QString(), false);
        QCOMPARE(history->list().model()->index(0, 0).data().toString(), QStringLiteral("Nachtlied"));

        // Escape closes it.
        QTRY_VERIFY(QApplication::activeWindow() == history);
        // Sent to the native window, so the key takes Qt's usual way to the focused widget and the
        // shortcuts, not straight to the list.
        QTest::keyClick(history->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!history->isVisible());
        window->activateWindow();
        QTRY_VERIFY(QApplication::activeWindow() == window);
        QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
        QTRY_VERIFY(history->isVisible());
        // The same window: one of its kind.
        QCOMPARE(run.application.historyWindow(), history);
    }

    // "Diesen Titel wünschen" in the whole program: the player's window comes forward with the
    // title in "Song-Wunsch" and the keyboard in the first empty field; nothing goes out.
    void aWishFromTheHistoryFillsTheRequestForm()
    {
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        StationStatus &status = run.application.status();
        status.setData(QStringLiteral("Das gewünschte Lied"), QStringLiteral("Mia"), QString(), true);
        // A second title moves the wished one to row 1, so the form must take the selected row and
        // not simply the current title. The last argument, true, keeps the request box open.
        status.setData(QStringLiteral("Das jetzige Lied"), QStringLiteral("Mia"), QString(), true);
        showWindow(run);
        run.application.showHistory();
        HistoryWindow *history = run.application.historyWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        // One step down from the newest row, 0, to row 1, "Das gewünschte Lied".
        QTest::keyClick(&history->list(), Qt::Key_Down);
        // Start-up may have sent requests of its own; only the difference after the wish counts.
        const qsizetype requestsBefore = run.network.requested.size();

        QAbstractButton *wish = history->wishButton();
        QVERIFY(wish->isEnabled());
        QTest::mouseClick(wish, Qt::LeftButton, {}, wish->rect().center());
        QTRY_VERIFY(QApplication::activeWindow() == run.window.window());
        Wunschbox *box = run.application.wunschbox();
        QCOMPARE(box->field(WunschField::Wunsch)->text(), QStringLiteral("Das gewünschte Lied"));
        // The focus may sit on the field itself or on a child inside it, and either will do. The
        // name is the first empty field, as the wish is already filled in.
        QTRY_VERIFY(box->field(WunschField::Name)->isAncestorOf(QApplication::focusWidget())
                    || box->field(WunschField::Name) == QApplication::focusWidget());
        QCOMPARE(run.network.requested.size(), requestsBefore);

        // Closed, the box takes no wish, and the history says why.
        status.setData(QStringLiteral("Das jetzige Lied"), QStringLiteral("Mia"), QString(), false);
        // Only the last argument changed, not the title. The button is checked without a wait, so
        // the change has to arrive within setData().
        QVERIFY(!wish->isEnabled());
        QCOMPARE(wish->accessibleDescription(), QStringLiteral("Die Wunschbox ist gerade geschlossen"));
    }

    // A title marked in the history stays marked when the history has long let it go, and
    // after a restart.
    void aMarkOutlivesTheHistorysCompactionAndARestart()
    {
        PlayerSettings prefs;
        {
            ApplicationUnderTest run(prefs);
            StationStatus &status = run.application.status();
            status.setData(QStringLiteral("Das Lied zum Merken"), QStringLiteral("Mia"), QString(), false);
            showWindow(run);
            run.application.showHistory();
            HistoryWindow *history = run.application.historyWindow();
            QVERIFY(QTest::qWaitForWindowExposed(history));
            QAbstractButton *mark = history->markButton();
            // The marked title is the only row at this point, so the button acts on it without a
            // selection being made.
            QTest::mouseClick(mark, Qt::LeftButton, {}, mark->rect().center());
            QCOMPARE(mark->accessibleName(), QStringLiteral("Nicht mehr merken"));
            // Each number makes a new title, so each adds an entry. Twice the limit pushes the
            // marked title, the oldest, well out of the history.
            for (int number = 0; number < 2 * TitleHistory::limit; ++number) {
                status.setData(QStringLiteral("Titel %1").arg(number), QStringLiteral("Jan"), QString(), false);
            }
        }
        ApplicationUnderTest again(prefs);
        TitleHistory &played = again.application.history();
        // The cast gives both sides the type int, which QCOMPARE needs to compare them.
        QTRY_COMPARE(played.rowCount(), int(TitleHistory::limit));
        // Reads the folder through a separate HistoryFile, so the count comes from the disk and
        // not from the model of the running program.
        QCOMPARE(HistoryFile(QFileInfo(historyFile()).path()).read().entries.size(), TitleHistory::limit);
        showWindow(again);
        again.application.showHistory();
        HistoryWindow *history = again.application.historyWindow();
        QAbstractButton *markedOnly = history->markedOnlyButton();
        QTest::mouseClick(markedOnly, Qt::LeftButton, {}, markedOnly->rect().center());
        // The history now holds only "Titel …" entries, so this one row must come from the stored
        // marks.
        QCOMPARE(history->list().model()->rowCount(), 1);
        QCOMPARE(history->list().model()->index(0, 0).data().toString(), QStringLiteral("Das Lied zum Merken"));
        // The moderator was kept with the mark: the later titles all came with "Jan".
        QCOMPARE(history->list().model()->index(0, 0).data(Favourites::ModeratorRole).toString(),
                 QStringLiteral("Mia"));
    }
};

QTEST_MAIN(TestHistory)
#include "test_history.moc"
