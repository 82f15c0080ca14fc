/*
 * Tests the title history both as a list model and as a file with one JSON object per line. Most
 * tests prepare a fresh temporary folder, load or note titles there, and compare the model and the
 * bytes on disk; a further TitleHistory on the same folder plays the next start or a second
 * player. The model lists the newest title first and the file the oldest, so the expected lists
 * run in opposite directions. Expected warnings are announced before the call that logs them, and
 * several tests fail on any other warning.
 */
#include "station/historyfile.h"
#include "station/titlehistory.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
// No zone is given, so this is local time in the zone the process has at startup, before any
// ZoneScope exists.
const QDateTime morning(QDate(2026, 3, 2), QTime(7, 30, 15));
// Leaves out the offset on purpose: comparisons with it see just what a clock shows in the zone in
// force.
const QString clockReading = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss");

// Each number is a minute later than the one before, so lineFor(1) is from 07:31:15. The bytes
// come from HistoryFile::line() itself, which lets tests compare whole files with a concatenation
// of these lines.
QByteArray lineFor(int number)
{
    return HistoryFile::line(
        {morning.addSecs(60 * number), QStringLiteral("Titel %1").arg(number), QStringLiteral("Mod %1").arg(number)});
}

// Makes the folder if needed, as some callers name one that does not exist yet. A failed check in
// here marks the test as failed but returns only from this helper, so the caller still runs on.
void writeFile(const QString &folder, const QByteArray &contents)
{
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(HistoryFile::fileName));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(contents), contents.size());
}

// The number stands in front of the filler, so titles of equal length still differ and a mismatch
// can be told from the first characters.
QString longTitle(int number, int length = 3000)
{
    return QStringLiteral("Titel %1 ").arg(number) + QString(length, QLatin1Char('x'));
}

QByteArray longLine(int number)
{
    return HistoryFile::line({morning.addSecs(60 * number), longTitle(number), QStringLiteral("Mod")});
}

// A file that is missing or cannot be opened reads as empty, so callers see it as a failed
// comparison.
QByteArray readFile(const QString &folder)
{
    QFile file(QDir(folder).filePath(HistoryFile::fileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The process's time zone, as if the program ran there, for as long as this lives.
class ZoneScope {
public:
    // The members are initialised before the body runs, so the old value is saved before TZ is
    // overwritten. tzset() makes the C library take over the new zone.
    explicit ZoneScope(const char *zone)
        : _wasSet(qEnvironmentVariableIsSet("TZ"))
        , _previous(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }

    // Scopes may be nested: they end in reverse order, so the inner one brings back the zone of
    // the outer one, and that one the original.
    ~ZoneScope()
    {
        if (_wasSet) {
            qputenv("TZ", _previous);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }

private:
    // Kept apart from the value because an unset TZ and an empty one mean different zones, while
    // qgetenv() returns an empty array for both.
    const bool _wasSet;
    const QByteArray _previous;
};

// This thread without the capabilities that pass every permission check, for as long as this
// lives: run as root, it meets a folder's mode as its owner does. Nothing to drop otherwise.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride()
    {
        ::syscall(SYS_capget, &_header, _saved);
        // Version 3 of the interface spreads the capabilities over two 32-bit words, and all three
        // dropped here lie in the first. Only the effective set is lowered; the permitted set
        // keeps them, which is what allows the destructor to raise them again.
        __user_cap_data_struct lowered[2] = {_saved[0], _saved[1]};
        lowered[0].effective &=
            ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH) | CAP_TO_MASK(CAP_FOWNER));
        ::syscall(SYS_capset, &_header, lowered);
    }

    ~WithoutPermissionOverride() { ::syscall(SYS_capset, &_header, _saved); }

private:
    // The 0 is the process id field and stands for the calling thread. Other threads keep their
    // capabilities, so the file access under test has to happen on this one.
    __user_cap_header_struct _header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct _saved[2]{};
};

QStringList titles(const TitleHistory &history)
{
    QStringList result;
    for (int row = 0; row < history.rowCount(); ++row) {
        result.append(history.at(row).title);
    }
    return result;
}
} // namespace

class TestTitleHistory : public QObject {
    Q_OBJECT

private slots:
    void entersEachNewTitleOnce_data()
    {
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("entered"); // newest first
        QTest::newRow("each change") << QStringList{"A", "B", "C"} << QStringList{"C", "B", "A"};
        // "-", an empty text and mere blanks all count as no title and make no entry.
        QTest::newRow("no title is none") << QStringList{"-", "", "  ", "A", "-", "B"} << QStringList{"B", "A"};
        // A title is compared with the last one entered, not with the last one seen: the "-" in
        // between does not make the second "A" new.
        QTest::newRow("back after no title") << QStringList{"A", "-", "A", "B"} << QStringList{"B", "A"};
        // Only a direct repeat is dropped. A title that comes back after another one is a new
        // entry.
        QTest::newRow("again after another") << QStringList{"A", "B", "A"} << QStringList{"A", "B", "A"};
        // Titles are trimmed before they are compared and stored, so these five notes make two
        // entries.
        QTest::newRow("blanks around the same title")
            << QStringList{"A", "A ", " A", " B\t", "B"} << QStringList{"B", "A"};
    }

    void entersEachNewTitleOnce()
    {
        QFETCH(QStringList, seen);
        QFETCH(QStringList, entered);
        QTemporaryDir folder;
        TitleHistory history(folder.path());
        // Checks the model's signals and indexes at every change and reports a violation as a
        // failure of this test.
        QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        history.load();
        QSignalSpy inserted(&history, &QAbstractItemModel::rowsInserted);
        // The window is a second wider on both sides, so the check does not hang on fractions of a
        // second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        for (const QString &title : seen) {
            // The moderator is built from the trimmed title, so each entry can be checked against
            // its own title below, whatever blanks the noted title had.
            history.note(title, QStringLiteral("Mod ") + title.trimmed());
        }
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QCOMPARE(titles(history), entered);
        // Each entry has to arrive with its own rowsInserted signal, and a dropped title must not
        // send one.
        QCOMPARE(inserted.size(), entered.size());
        for (int row = 0; row < history.rowCount(); ++row) {
            const PlayedTitle &entry = history.at(row);
            QCOMPARE(entry.moderator, QStringLiteral("Mod ") + entry.title);
            QVERIFY(entry.seen >= before && entry.seen <= after);
            QCOMPARE(history.data(history.index(row), Qt::DisplayRole).toString(), entry.title);
            QCOMPARE(history.data(history.index(row), TitleHistory::ModeratorRole).toString(), entry.moderator);
        }
    }

    void survivesARestart()
    {
        QTemporaryDir folder;
        {
            TitleHistory first(folder.path());
            first.load();
            first.note(QStringLiteral("Erster Titel"), QStringLiteral("Autostream"));
            // Quotes, braces and above all the line break would tear a file of one entry per line
            // apart if they were not escaped.
            first.note(QStringLiteral("Zweiter \"Titel\" & {mehr}\nmit Zeile"), QStringLiteral("Mia"));
        }
        // Nothing is read until asked (the program asks after its first frame), and only once.
        TitleHistory second(folder.path());
        QAbstractItemModelTester tester(&second, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(second.rowCount(), 0);
        // Set up before both calls to load(), so it would also count a reset by the second one.
        QSignalSpy reset(&second, &QAbstractItemModel::modelReset);
        second.load();
        second.load();
        QCOMPARE(reset.size(), 1);
        QCOMPARE(
            titles(second),
            (QStringList{QStringLiteral("Zweiter \"Titel\" & {mehr}\nmit Zeile"), QStringLiteral("Erster Titel")}));
        QCOMPARE(second.at(0).moderator, QStringLiteral("Mia"));
        QCOMPARE(second.at(1).moderator, QStringLiteral("Autostream"));
        QCOMPARE(second.at(0).seen.timeSpec(), Qt::LocalTime);
        QVERIFY(qAbs(second.at(0).seen.secsTo(QDateTime::currentDateTime())) < 60);
        // The title still playing when the program starts again is not entered twice; the next is.
        second.note(QStringLiteral("Zweiter \"Titel\" & {mehr}\nmit Zeile"), QStringLiteral("Mia"));
        second.note(QStringLiteral("Dritter Titel"), QStringLiteral("Mia"));
        // A note before the file was read reads it first, so the title is not entered twice.
        TitleHistory third(folder.path());
        third.note(QStringLiteral("Dritter Titel"), QStringLiteral("Mia"));
        QCOMPARE(titles(third).size(), 3);
        QCOMPARE(third.at(0).title, QStringLiteral("Dritter Titel"));
        // Three entries and three line breaks: the break inside the title is escaped, and the two
        // repeated notes wrote nothing.
        QCOMPARE(readFile(folder.path()).count('\n'), 3);
    }

    void skipsLinesItCannotRead_data()
    {
        // Each row is exactly one line with its line break, to match the count of 1 in the
        // expected warning.
        QTest::addColumn<QByteArray>("broken");
        QTest::newRow("not JSON") << QByteArray("{\"time\":\"2026-03-02T07:31:15\",\"title\":\n");
        QTest::newRow("an array") << QByteArray("[1,2,3]\n");
        QTest::newRow("no title") << QByteArray("{\"time\":\"2026-03-02T07:31:15\",\"moderator\":\"M\"}\n");
        QTest::newRow("title a number") << QByteArray(
            "{\"time\":\"2026-03-02T07:31:15\",\"title\":5,\"moderator\":\"M\"}\n");
        QTest::newRow("no time") << QByteArray("{\"time\":\"gestern\",\"title\":\"T\",\"moderator\":\"M\"}\n");
        // The length is given because the bytes contain a NUL, where the constructor would
        // otherwise stop: four bytes, the seven letters and the line break make 12.
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01garbage\n", 12);
    }

    void skipsLinesItCannotRead()
    {
        QFETCH(QByteArray, broken);
        QTemporaryDir folder;
        // With good lines on both sides, the test shows that reading neither stops at the broken
        // line nor loses the one after it.
        writeFile(folder.path(), lineFor(1) + broken + lineFor(2));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 unreadable lines in .* are skipped"));
        TitleHistory history(folder.path());
        history.load();
        QCOMPARE(titles(history), (QStringList{QStringLiteral("Titel 2"), QStringLiteral("Titel 1")}));
        QCOMPARE(history.at(1).seen, morning.addSecs(60));
        QCOMPARE(history.at(1).moderator, QStringLiteral("Mod 1"));
    }

    void aLineCutOffDoesNotSwallowTheNext()
    {
        QTemporaryDir folder;
        // A write that stopped half-way: no line break at the end.
        writeFile(folder.path(), lineFor(1) + lineFor(2).left(20));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 unreadable lines"));
        {
            TitleHistory history(folder.path());
            history.load();
            QCOMPARE(titles(history), QStringList{QStringLiteral("Titel 1")});
            // The file ends in the middle of a line, so this entry has to start on a fresh one.
            // Joined to the fragment, it would be unreadable as well.
            history.note(QStringLiteral("Neu"), QStringLiteral("Mia"));
        }
        // The fragment is still in the file as a line of its own, so the second reading warns
        // about it again.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 unreadable lines"));
        TitleHistory reread(folder.path());
        reread.load();
        QCOMPARE(titles(reread), (QStringList{QStringLiteral("Neu"), QStringLiteral("Titel 1")}));
    }

    void compactsTheFileOnceItGrewPastTheLimit_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("withBrokenLine");
        QTest::addColumn<bool>("compacted");
        QTest::newRow("at the limit") << int(TitleHistory::limit) << false << false;
        // The unreadable line counts too: limit titles and one broken line are limit + 1 lines,
        // which is past the limit.
        QTest::newRow("at the limit with a broken line") << int(TitleHistory::limit) << true << true;
        QTest::newRow("one past") << int(TitleHistory::limit) + 1 << false << true;
        QTest::newRow("far past, broken line") << int(TitleHistory::limit) * 3 << true << true;
    }

    void compactsTheFileOnceItGrewPastTheLimit()
    {
        QFETCH(int, lines);
        QFETCH(bool, withBrokenLine);
        QFETCH(bool, compacted);
        QTemporaryDir folder;
        QByteArray contents;
        for (int number = 1; number <= lines; ++number) {
            contents += lineFor(number);
            // Ten titles before the end, the broken line lies among the newest lines in every row,
            // so the warning is due even when the file is far longer than what is kept.
            if (withBrokenLine && number == lines - 10) {
                contents += "kaputt\n";
            }
        }
        writeFile(folder.path(), contents);
        if (withBrokenLine) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("1 unreadable lines"));
        }
        TitleHistory history(folder.path());
        history.load();
        // For limit + 1 lines, limit titles are kept: the newest is number limit + 1 and the
        // oldest, at row kept - 1, is number 2.
        const int kept = std::min(lines, int(TitleHistory::limit));
        QCOMPARE(history.rowCount(), kept);
        QCOMPARE(history.at(0).title, QStringLiteral("Titel %1").arg(lines));
        QCOMPARE(history.at(kept - 1).title, QStringLiteral("Titel %1").arg(lines - kept + 1));

        const QByteArray onDisk = readFile(folder.path());
        // At the limit the file has to stay as it was, byte for byte.
        if (!compacted) {
            QCOMPARE(onDisk, contents);
            return;
        }
        // The rewritten file holds the kept titles from oldest to newest, without the broken line.
        QByteArray expected;
        for (int number = lines - kept + 1; number <= lines; ++number) {
            expected += lineFor(number);
        }
        QCOMPARE(onDisk, expected);
        // No temporary file of the rewrite is left behind.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{HistoryFile::fileName});
    }

    void keepsTheNewestWhileItRuns()
    {
        QTemporaryDir folder;
        TitleHistory history(folder.path());
        QAbstractItemModelTester tester(&history, QAbstractItemModelTester::FailureReportingMode::QtTest);
        history.load();
        QSignalSpy removed(&history, &QAbstractItemModel::rowsRemoved);
        // Enough to pass twice the limit, the number of lines the file must stay below. Without
        // compaction it would end with 2 * limit + 7.
        const int noted = 2 * int(TitleHistory::limit) + 7;
        for (int number = 1; number <= noted; ++number) {
            history.note(QStringLiteral("Titel %1").arg(number), QStringLiteral("Mod"));
        }
        QCOMPARE(history.rowCount(), int(TitleHistory::limit));
        QCOMPARE(history.at(0).title, QStringLiteral("Titel %1").arg(noted));
        QCOMPARE(history.at(TitleHistory::limit - 1).title,
                 QStringLiteral("Titel %1").arg(noted - TitleHistory::limit + 1));
        // One signal for each title pushed out, limit + 7 in all: the model drops its oldest row
        // with every note once it is full.
        QCOMPARE(removed.size(), noted - int(TitleHistory::limit));
        // The file was compacted on the way rather than growing with every title.
        QVERIFY(readFile(folder.path()).count('\n') < 2 * TitleHistory::limit);
        TitleHistory reread(folder.path());
        reread.load();
        // The file may hold more lines than the limit at this point, and reading it still has to
        // give the same titles as the running model.
        QCOMPARE(titles(reread), titles(history));
    }

    void timesKeepTheirMomentInAnotherZone_data()
    {
        // Clock readings in each zone.
        QTest::addColumn<QString>("writtenInBerlin");
        QTest::addColumn<QString>("timeOnDisk");
        QTest::addColumn<QString>("readInNewYork");
        // 04:48:45 at +01:00 is 03:48:45 UTC, which at -05:00 is 22:48:45 on the day before.
        QTest::newRow("winter, the day before over there") << "2026-12-18T04:48:45"
                                                           << "2026-12-18T04:48:45+01:00"
                                                           << "2026-12-17T22:48:45";
        QTest::newRow("summer time in both") << "2026-07-01T12:00:00"
                                             << "2026-07-01T12:00:00+02:00"
                                             << "2026-07-01T06:00:00";
        // In 2026 New York changes its clocks on 8 March and Berlin on 29 March, so the two are
        // five hours apart here instead of six.
        QTest::newRow("summer time only over there") << "2026-03-20T12:00:00"
                                                     << "2026-03-20T12:00:00+01:00"
                                                     << "2026-03-20T07:00:00";
        // If the offset were ignored, 02:30 would have to be read as a New York time that does not
        // exist on that day. With it, the moment is 01:30 UTC, or 20:30 the evening before.
        QTest::newRow("a clock reading that New York skips") << "2026-03-08T02:30:00"
                                                             << "2026-03-08T02:30:00+01:00"
                                                             << "2026-03-07T20:30:00";
    }

    void timesKeepTheirMomentInAnotherZone()
    {
        QFETCH(QString, writtenInBerlin);
        QFETCH(QString, timeOnDisk);
        QFETCH(QString, readInNewYork);
        QTemporaryDir folder;
        // Must be in force before the text is parsed and appended: the text has no offset, so
        // fromString() takes it as local time, and the offset on disk follows from that.
        ZoneScope berlin("Europe/Berlin");
        HistoryFile file(folder.path());
        QVERIFY(file.append(
            {QDateTime::fromString(writtenInBerlin, Qt::ISODate), QStringLiteral("Titel"), QStringLiteral("Mia")}));
        QVERIFY(readFile(folder.path()).contains("\"time\":\"" + timeOnDisk.toUtf8() + '"'));

        // From here on the process is in New York, while the line on disk still carries Berlin's
        // offset.
        ZoneScope newYork("America/New_York");
        // The pattern matches any warning with text in it, so a line skipped as unreadable would
        // fail the test even before the titles are compared.
        QTest::failOnWarning(QRegularExpression("."));
        TitleHistory history(folder.path());
        history.load();
        QCOMPARE(titles(history), QStringList{QStringLiteral("Titel")});
        QCOMPARE(history.at(0).seen.timeSpec(), Qt::LocalTime);
        QCOMPARE(history.at(0).seen.toString(clockReading), readInNewYork);
    }

    void oldLinesWithoutAnOffsetAreLocalTime_data()
    {
        QTest::addColumn<QString>("timeOnDisk");
        QTest::addColumn<QString>("readInNewYork");
        // What the compaction writes back: the same moment, now with the offset New York has on
        // that date.
        QTest::addColumn<QString>("rewritten");
        QTest::newRow("winter") << "2026-12-18T04:48:45"
                                << "2026-12-18T04:48:45"
                                << "2026-12-18T04:48:45-05:00";
        QTest::newRow("summer") << "2026-07-01T12:00:00"
                                << "2026-07-01T12:00:00"
                                << "2026-07-01T12:00:00-04:00";
        // A clock reading New York skips: read as the clocks showed it before they were put forward.
        QTest::newRow("in the spring gap") << "2026-03-08T02:30:00"
                                           << "2026-03-08T03:30:00"
                                           << "2026-03-08T03:30:00-04:00";
    }

    void oldLinesWithoutAnOffsetAreLocalTime()
    {
        QFETCH(QString, timeOnDisk);
        QFETCH(QString, readInNewYork);
        QFETCH(QString, rewritten);
        QTemporaryDir folder;
        // Enough lines before it that the file is compacted when it is read.
        QByteArray contents;
        // The lines made here are in the startup zone and carry their offset, so the later change
        // of zone does not move them.
        for (int number = 1; number <= TitleHistory::limit; ++number) {
            contents += lineFor(number);
        }
        // Spelled out by hand, as HistoryFile::line() would add an offset. It is line number limit
        // + 1, which brings about the rewrite.
        contents += "{\"moderator\":\"Mia\",\"time\":\"" + timeOnDisk.toUtf8() + "\",\"title\":\"Alt\"}\n";
        writeFile(folder.path(), contents);

        ZoneScope newYork("America/New_York");
        QTest::failOnWarning(QRegularExpression("."));
        TitleHistory history(folder.path());
        history.load();
        QCOMPARE(history.at(0).title, QStringLiteral("Alt"));
        // In the row with the spring gap, 02:30 at -05:00 is 07:30 UTC, which the clocks there
        // show as 03:30 at -04:00.
        QCOMPARE(history.at(0).seen.toString(clockReading), readInNewYork);
        // Without trimmed(), the final line break would give an empty last piece, and both the
        // count and constLast() would be off.
        const QList<QByteArray> lines = readFile(folder.path()).trimmed().split('\n');
        QCOMPARE(lines.size(), TitleHistory::limit);
        QVERIFY2(lines.constLast().contains("\"time\":\"" + rewritten.toUtf8() + '"'), lines.constLast());
    }

    void twoPlayersOnOneFileKeepEachOthersTitles()
    {
        // Without a session bus two players run at once on one file; the one that compacts it
        // keeps what the other appended.
        QTemporaryDir folder;
        TitleHistory first(folder.path());
        TitleHistory second(folder.path());
        first.load();
        second.load();
        QStringList noted; // newest first
        // Each round adds two lines, one from each player, so the file gets 4 * limit + 14 in all
        // and has to be compacted on the way although neither player noted that many.
        for (int number = 1; number <= 2 * TitleHistory::limit + 7; ++number) {
            first.note(QStringLiteral("Erster %1").arg(number), QStringLiteral("Mod"));
            noted.prepend(QStringLiteral("Erster %1").arg(number));
            second.note(QStringLiteral("Zweiter %1").arg(number), QStringLiteral("Mod"));
            noted.prepend(QStringLiteral("Zweiter %1").arg(number));
        }
        QVERIFY(readFile(folder.path()).count('\n') < 2 * TitleHistory::limit);
        TitleHistory reread(folder.path());
        reread.load();
        // The newest limit titles of both players together, in turns. A compaction that wrote back
        // only the player's own titles would leave gaps here.
        QCOMPARE(titles(reread), noted.first(TitleHistory::limit));
    }

    void aRewriteKeepsTheLinesAnotherPlayerAppendsMeanwhile()
    {
        // The other player appends while this one rewrites the file again and again: each of its
        // lines is kept, as far as the newest count. Both pause between their writes, as players
        // do, so neither waits for the lock for long.
        QTemporaryDir folder;
        // 450 and 100 lines are 550, and 500 are kept, so the 50 oldest have to go: the first
        // title expected is number 51, and none of the other player's may be missing.
        const int ours = 450;
        const int theirs = 100;
        const int kept = 500;
        QByteArray contents;
        for (int number = 1; number <= ours; ++number) {
            contents += lineFor(number);
        }
        writeFile(folder.path(), contents);
        HistoryFile file(folder.path());
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        // A real second process, since the lock has to work between programs. It gets the folder
        // and the number of lines to append, which carry the titles "Kind 1" and up.
        writer.start(QStringLiteral(HISTORY_WRITER), {folder.path(), QString::number(theirs)});
        QVERIFY(writer.waitForStarted());
        int rewrites = 0;
        // A wait of 0 ms only asks whether the writer has ended, so the rewrites go on for as long
        // as it appends.
        while (!writer.waitForFinished(0)) {
            QVERIFY(file.compact(kept));
            ++rewrites;
            // Long enough for the other player's turn also where a rewrite takes long (a
            // sanitized build).
            QTest::qSleep(200);
        }
        QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(writer.exitCode(), 0);
        // Without a single rewrite while the writer ran, the comparison below would prove nothing
        // about the two at once.
        QVERIFY(rewrites > 0);

        QStringList expected;
        for (int number = ours + theirs - kept + 1; number <= ours; ++number) {
            expected.append(QStringLiteral("Titel %1").arg(number));
        }
        for (int number = 1; number <= theirs; ++number) {
            expected.append(QStringLiteral("Kind %1").arg(number));
        }
        // Lines appended after the last rewrite in the loop can take the file past 500 again, so
        // it is cut once more before it is compared.
        QVERIFY(file.compact(kept));
        const QList<PlayedTitle> entries = file.read().entries;
        // Collected in file order, oldest first, unlike titles(), which follows the model.
        QStringList onDisk;
        for (const PlayedTitle &entry : entries) {
            onDisk.append(entry.title);
        }
        QCOMPARE(onDisk, expected);
    }

    void anUnusableHistoryCostsOnlyTheFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("warnings");
        // One warning from reading and one from appending, in this order. Each also has to name
        // the consequence: old titles are not shown, new ones last only while the program runs.
        const QStringList notRegular{QStringLiteral("Cannot read the history .*not a regular file.*not shown"),
                                     QStringLiteral("Cannot append to the history .*not a regular file.*only while")};
        // Only appending warns in this case; the reading of a history whose folder is not there
        // stays silent.
        QTest::newRow("the folder is a file")
            << QStringLiteral("folder is a file")
            << QStringList{QStringLiteral("Cannot append to the history .*folder cannot be made.*only while")};
        QTest::newRow("the history is a folder") << QStringLiteral("folder") << notRegular;
        // Opening a FIFO would wait for a writer for good, reading /dev/zero would never end.
        QTest::newRow("the history is a FIFO") << QStringLiteral("fifo") << notRegular;
        QTest::newRow("the history links to /dev/zero") << QStringLiteral("zero") << notRegular;
    }

    void anUnusableHistoryCostsOnlyTheFile()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, warnings);
        QTemporaryDir root;
        // Root may write anywhere, so the folder is made impossible rather than read-only.
        QString folder = root.filePath(QStringLiteral("daten"));
        const QString place = QDir(folder).filePath(HistoryFile::fileName);
        if (kind == QLatin1String("folder is a file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // "daten" is now a file, so no folder can be made below it, not even by root.
            folder += QStringLiteral("/player");
        } else {
            QVERIFY(QDir().mkpath(folder));
        }
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(place));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), place));
        }
        for (const QString &warning : warnings) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        // Together with the messages announced above, this allows each warning once: a second one
        // about appending, from the second or third note, would fail the test.
        QTest::failOnWarning(QRegularExpression("."));
        TitleHistory history(folder);
        history.load();
        for (int number = 1; number <= 3; ++number) {
            history.note(QStringLiteral("Titel %1").arg(number), QStringLiteral("Mod"));
        }
        // The model goes on working in memory, with all three titles in their usual order.
        QCOMPARE(titles(history),
                 (QStringList{QStringLiteral("Titel 3"), QStringLiteral("Titel 2"), QStringLiteral("Titel 1")}));
        // What stood at the history's place is left as it was.
        if (kind == QLatin1String("fifo")) {
            // lstat() looks at the entry without opening it, so the check itself cannot block on
            // the FIFO.
            struct stat status { };
            QCOMPARE(::lstat(QFile::encodeName(place).constData(), &status), 0);
            QVERIFY(S_ISFIFO(status.st_mode));
        } else if (kind == QLatin1String("zero")) {
            QCOMPARE(QFileInfo(place).symLinkTarget(), QStringLiteral("/dev/zero"));
        }
    }

    void somethingElseAtTheLocksPlaceIsNoLock_data()
    {
        QTest::addColumn<QString>("kind");
        // Taken for another player's lock, it would be read: a FIFO blocks, /dev/zero never ends.
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
        QTest::newRow("a link to /dev/zero") << QStringLiteral("zero");
    }

    void somethingElseAtTheLocksPlaceIsNoLock()
    {
        QFETCH(QString, kind);
        QTemporaryDir folder;
        // The path where the history's own lock goes: the file's name with ".lock" behind it.
        const QString lock = folder.filePath(HistoryFile::fileName + QStringLiteral(".lock"));
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        } else {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), lock));
        }
        QTest::failOnWarning(QRegularExpression("."));
        {
            // The block ends this player before the file is read again, so whatever it still held
            // is released.
            TitleHistory history(folder.path());
            history.load();
            history.note(QStringLiteral("Titel 1"), QStringLiteral("Mod"));
            history.note(QStringLiteral("Titel 2"), QStringLiteral("Mod"));
        }
        TitleHistory reread(folder.path());
        reread.load();
        QCOMPARE(titles(reread), (QStringList{QStringLiteral("Titel 2"), QStringLiteral("Titel 1")}));
        // exists() follows a link and isSymLink() looks at the link itself. Both have to be false,
        // so neither the thing put there nor a lock of the player's own is left.
        QVERIFY(!QFileInfo::exists(lock));
        QVERIFY(!QFileInfo(lock).isSymLink());
    }

    void compactsALongFileByItsSizeAtStart()
    {
        // Lines of 3 KB titles: the end that is read holds far fewer than the limit, the file
        // four times as many.
        QTemporaryDir folder;
        const int written = 2000;
        QByteArray contents;
        for (int number = 1; number <= written; ++number) {
            contents += longLine(number);
        }
        writeFile(folder.path(), contents);
        // The end that is read may begin in the middle of a line. Such a piece must be passed over
        // silently, not reported as unreadable.
        QTest::failOnWarning(QRegularExpression("."));
        TitleHistory history(folder.path());
        history.load();
        const int shown = history.rowCount();
        // More than 300 shows that a good part of the file was read, fewer than the limit that the
        // size and not the number of lines ended it.
        QVERIFY2(shown > 300 && shown < TitleHistory::limit, QByteArray::number(shown));
        QCOMPARE(history.at(0).title, longTitle(written));
        QCOMPARE(history.at(shown - 1).title, longTitle(written - shown + 1));
        // Rewritten with the titles shown, which the next start reads whole.
        QByteArray expected;
        for (int number = written - shown + 1; number <= written; ++number) {
            expected += longLine(number);
        }
        QCOMPARE(readFile(folder.path()), expected);
        QVERIFY(expected.size() <= HistoryFile::maxReadBytes);
        TitleHistory reread(folder.path());
        reread.load();
        QCOMPARE(titles(reread), titles(history));
        // The second start finds a file that is small enough and must leave it untouched.
        QCOMPARE(readFile(folder.path()), expected);
    }

    void compactsALongFileByItsSizeWhileItRuns()
    {
        QTemporaryDir folder;
        TitleHistory history(folder.path());
        history.load();
        // 8 KB titles: 2 MiB are reached after about 250.
        const int noted = 280;
        for (int number = 1; number <= noted; ++number) {
            history.note(longTitle(number, 8000), QStringLiteral("Mod"));
        }
        // Compacted once it reached twice what one read takes, long before twice the limit.
        const QByteArray onDisk = readFile(folder.path());
        QVERIFY2(onDisk.size() < 2 * HistoryFile::maxReadBytes, QByteArray::number(onDisk.size()));
        TitleHistory reread(folder.path());
        reread.load();
        const int kept = reread.rowCount();
        QVERIFY2(kept > 100 && kept < noted, QByteArray::number(kept));
        // The running model still has all the titles, the file only the newest that fit. As the
        // model lists the newest first, its first kept rows are what the file must hold.
        QCOMPARE(titles(reread), titles(history).first(kept));
    }

    void anUnwritableFolderWithAWritableFile()
    {
        // No new file can be made beside the history (no lock file, no temporary file), but the
        // history itself takes new lines and is rewritten in place.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("daten"));
        QByteArray contents;
        // 100 lines more than the limit, so that load() has to rewrite the file, the step for
        // which it would otherwise make new files in the folder.
        for (int number = 1; number <= TitleHistory::limit + 100; ++number) {
            contents += lineFor(number);
        }
        writeFile(folder, contents);
        // Without the write permission no entry can be made, renamed or removed in the folder, but
        // a file already in it can still be written.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Declared after root, so it runs before root is destroyed, also when a check fails: the
        // temporary folder can only be removed once its subfolder is writable again.
        const auto writableAgain = qScopeGuard(
            [&folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        {
            const WithoutPermissionOverride asTheOwner;
            // Makes sure the permission really binds this thread. Run as root with its
            // capabilities, the test would otherwise pass without meeting the case it is about.
            QVERIFY(!QFile(QDir(folder).filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly));
            QTest::failOnWarning(QRegularExpression("."));
            TitleHistory history(folder);
            history.load();
            QCOMPARE(history.rowCount(), TitleHistory::limit);
            QByteArray expected;
            // The newest limit titles out of limit + 100 begin at number 101.
            for (int number = 101; number <= TitleHistory::limit + 100; ++number) {
                expected += lineFor(number);
            }
            QCOMPARE(readFile(folder), expected);
            history.note(QStringLiteral("Neu"), QStringLiteral("Mia"));
            TitleHistory reread(folder);
            reread.load();
            QCOMPARE(titles(reread), titles(history));
            QCOMPARE(reread.at(0).title, QStringLiteral("Neu"));
        }
        // Runs after the capabilities are back, and lists hidden and special files too, so a lock
        // or temporary file left behind would show up.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{HistoryFile::fileName});
    }

    void removesTheLeftoversOfAnInterruptedRewrite_data()
    {
        // Also the expected result: the leftovers have to survive exactly when the lock is held.
        QTest::addColumn<bool>("lockHeld");
        QTest::newRow("at the next start") << false;
        // Another player holds the lock: its rewrite may be writing one of them right now.
        QTest::newRow("not while another player holds the lock") << true;
    }

    void removesTheLeftoversOfAnInterruptedRewrite()
    {
        QFETCH(bool, lockHeld);
        QTemporaryDir folder;
        writeFile(folder.path(), lineFor(1) + lineFor(2));
        // What a rewrite killed half-way leaves: its temporary file, named with six random letters.
        const QStringList leftovers{HistoryFile::fileName + QStringLiteral(".qWbXzE"),
                                    HistoryFile::fileName + QStringLiteral(".KtRmwa")};
        for (const QString &name : leftovers) {
            QFile leftover(folder.filePath(name));
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            // The second line is cut off, as in a real leftover, so the content would be no
            // substitute for the history.
            leftover.write(lineFor(1) + lineFor(2).left(20));
        }
        // Names no rewrite makes.
        const QStringList others{
            HistoryFile::fileName + QStringLiteral(".bak"), HistoryFile::fileName + QStringLiteral(".backup"),
            HistoryFile::fileName + QStringLiteral(".BACKUP"), HistoryFile::fileName + QStringLiteral(".abc123"),
            QStringLiteral("anderes.jsonl.qWbXzE")};
        // ".backup" and ".BACKUP" also have six letters, but all in one case, ".abc123" has
        // digits, and the last name belongs to another file. A looser pattern would delete a
        // user's own copies.
        for (const QString &name : others) {
            QFile other(folder.filePath(name));
            QVERIFY(other.open(QIODevice::WriteOnly));
        }
        // Uses the same path as the history's lock, so holding it here has the effect of a second
        // player. tryLock(0) does not wait.
        QLockFile otherPlayer(folder.filePath(HistoryFile::fileName + QStringLiteral(".lock")));
        if (lockHeld) {
            QVERIFY(otherPlayer.tryLock(0));
        }
        QTest::failOnWarning(QRegularExpression("."));
        TitleHistory history(folder.path());
        history.load();
        // Both rows expect the titles and no warning: reading must not depend on getting the lock.
        QCOMPARE(titles(history), (QStringList{QStringLiteral("Titel 2"), QStringLiteral("Titel 1")}));
        for (const QString &name : leftovers) {
            // Gone if the lock was free, still there if it was held.
            QCOMPARE(QFileInfo::exists(folder.filePath(name)), lockHeld);
        }
        for (const QString &name : others) {
            QVERIFY2(QFileInfo::exists(folder.filePath(name)), qPrintable(name));
        }
    }
};

QTEST_GUILESS_MAIN(TestTitleHistory)
#include "test_titlehistory.moc"
