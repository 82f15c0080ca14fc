/*
 * Checks that marked titles survive restarts, a damaged file, the history's compaction and a
 * second player on the same folder. Each test works in its own temporary folder, where a further
 * Favourites on the same path plays the next start of the program or another player. A new object
 * stays empty until load() reads the file, while mark() and unmark() reach the disk at once, so no
 * test has a save step. Where the file itself matters, HistoryFile::line() supplies or predicts
 * its bytes.
 */
#include "station/favourites.h"
#include "station/historyfile.h"
#include "station/titlehistory.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QDateTime evening(QDate(2026, 12, 17), QTime(21, 5, 0));

PlayedTitle played(const QString &title, int minute = 0)
{
    return {evening.addSecs(60 * minute), title, QStringLiteral("Lena")};
}

// Takes the base model, so that it serves Favourites and TitleHistory alike; the list follows the
// row order, which lets a comparison check the order too.
QStringList titlesOf(const QAbstractItemModel &model)
{
    QStringList titles;
    for (int row = 0; row < model.rowCount(); ++row) {
        titles.append(model.index(row, 0).data().toString());
    }
    return titles;
}

// A file that can't be opened and an empty one both give an empty array, so a comparison with
// QByteArray() holds for either.
QByteArray readFile(const QString &folder)
{
    QFile file(QDir(folder).filePath(Favourites::fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestFavourites : public QObject {
    Q_OBJECT

private slots:
    // What the listener marks is there at the next start, newest mark first, once each; what
    // they unmark is gone for good.
    void marksOutliveTheProgram()
    {
        const QTemporaryDir folder;
        {
            Favourites marks(folder.path());
            // Checks the model's row signals and indexes at each change below and fails the test
            // on a contradiction.
            QAbstractItemModelTester tester(&marks);
            QSignalSpy changes(&marks, &Favourites::markChanged);
            marks.mark(played(QStringLiteral("Erstes Lied"), 1));
            marks.mark(played(QStringLiteral(" Zweites Lied "), 2));
            marks.mark(played(QStringLiteral("Drittes Lied"), 3));
            // Not marked: no title, or one marked already.
            marks.mark(played(QStringLiteral("-")));
            marks.mark(played(QStringLiteral("  ")));
            marks.mark(played(QStringLiteral("Erstes Lied "), 4));
            marks.unmark(QStringLiteral("Drittes Lied"));
            marks.unmark(QStringLiteral("Nie gemerkt"));
            // Three marks and one unmark: the refused marks and the unmark of an unknown title
            // signal nothing.
            QCOMPARE(changes.size(), 4);
            QCOMPARE(titlesOf(marks), (QStringList{QStringLiteral("Zweites Lied"), QStringLiteral("Erstes Lied")}));
        }
        Favourites again(folder.path());
        QCOMPARE(titlesOf(again), QStringList());
        again.load();
        QCOMPARE(titlesOf(again), (QStringList{QStringLiteral("Zweites Lied"), QStringLiteral("Erstes Lied")}));
        QVERIFY(again.isMarked(QStringLiteral("Zweites Lied ")));
        QVERIFY(!again.isMarked(QStringLiteral("Drittes Lied")));
        // Row 1 is the older mark. It still has minute 1, 21:06, so marking it again with minute 4
        // did not touch its time.
        QCOMPARE(again.index(1, 0).data(Favourites::SeenRole).toDateTime(), evening.addSecs(60));
        QCOMPARE(again.index(1, 0).data(Favourites::ModeratorRole).toString(), QStringLiteral("Lena"));
        QCOMPARE(again.titlesAsText(), QStringLiteral("Zweites Lied\nErstes Lied"));
    }

    // The history keeps its newest 500 and rewrites its file; a title marked long ago is kept
    // all the same, also after a restart.
    void marksOutliveTheHistorysCompaction()
    {
        const QTemporaryDir folder;
        {
            TitleHistory history(folder.path());
            Favourites marks(folder.path());
            history.note(QStringLiteral("Das gemerkte Lied"), QStringLiteral("Lena"));
            marks.mark(history.at(0));
            // 1000 further titles push the marked one out of the history, whose limit is 500.
            for (int number = 0; number < 2 * TitleHistory::limit; ++number) {
                history.note(QStringLiteral("Titel %1").arg(number), QStringLiteral("Mod"));
            }
        }
        TitleHistory history(folder.path());
        history.load();
        QVERIFY(!titlesOf(history).contains(QStringLiteral("Das gemerkte Lied")));
        // Reads the file directly, since a short list after load() would not prove that the file
        // itself was cut.
        QVERIFY(HistoryFile(folder.path()).read().entries.size() <= TitleHistory::limit);
        Favourites marks(folder.path());
        QCOMPARE(titlesOf(marks), QStringList());
        marks.load();
        QCOMPARE(titlesOf(marks), QStringList{QStringLiteral("Das gemerkte Lied")});
    }

    // A file edited by hand or cut off: what can be read is kept, once each.
    void aDamagedFileKeepsWhatCanBeRead()
    {
        const QTemporaryDir folder;
        QFile file(QDir(folder.path()).filePath(Favourites::fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(HistoryFile::line(played(QStringLiteral("Eins"), 1)));
        file.write("kein JSON\n");
        file.write("{\"time\": 5, \"title\": []}\n");
        file.write(HistoryFile::line(played(QStringLiteral("Eins "), 2)));
        file.write(HistoryFile::line(played(QStringLiteral("Zwei"), 3)));
        file.write("{\"time\": \"2026-12-17T21:09:00+01:00\", \"title\": \"Dr");
        file.close();

        Favourites marks(folder.path());
        // Has to come before load(), and fails the test if the warning stays away. The three lines
        // are the one without JSON, the one with wrong types and the one cut off; the repeated
        // "Eins " is readable and not counted.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("3 unreadable lines in .* are skipped")));
        marks.load();
        QCOMPARE(titlesOf(marks), (QStringList{QStringLiteral("Zwei"), QStringLiteral("Eins")}));

        // Unmarking rewrites the file with the readable lines of the other titles.
        marks.unmark(QStringLiteral("Zwei"));
        // Both lines of the title stay, the second with its trailing blank: repeats are merged in
        // the list, not in the file.
        QCOMPARE(readFile(folder.path()),
                 HistoryFile::line(played(QStringLiteral("Eins"), 1))
                     + HistoryFile::line(played(QStringLiteral("Eins "), 2)));
        // One unmark removes both lines, as titles are compared without their outer blanks.
        marks.unmark(QStringLiteral("Eins"));
        QCOMPARE(readFile(folder.path()), QByteArray());
    }

    // Two players at once (no session bus keeps a second from starting): an unmark in one
    // keeps what the other marked meanwhile.
    void anUnmarkKeepsTheOtherPlayersMarks()
    {
        const QTemporaryDir folder;
        Favourites first(folder.path());
        Favourites second(folder.path());
        first.mark(played(QStringLiteral("Von der ersten"), 1));
        second.mark(played(QStringLiteral("Von der zweiten"), 2));
        // The first player never loaded the second's mark. Rewriting the file from its own list
        // would lose that mark, so the unmark has to start from what the file holds now.
        first.unmark(QStringLiteral("Von der ersten"));

        Favourites next(folder.path());
        next.load();
        QCOMPARE(titlesOf(next), QStringList{QStringLiteral("Von der zweiten")});
    }
};

QTEST_MAIN(TestFavourites)
#include "test_favourites.moc"
