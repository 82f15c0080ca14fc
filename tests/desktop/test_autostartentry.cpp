/*
 * Switches a program's autostart entry on and off through AutostartEntry and checks the outcome on
 * disk, in the enabledChanged signal and in a second AutostartEntry that reads the same file
 * afresh. The helpers at the top compute where the entry must lie, describe the program it names,
 * put small shell scripts in that program's place and run outside tools with a time limit. The
 * cases share one config folder, which Qt's test mode moves away from the user's own, so test mode
 * has to be on before a path is asked for, and the autostart folder is cleared before each case.
 * Changes made behind the entry's back are awaited with the QTRY macros, which keep the event loop
 * turning meanwhile.
 */
#include "desktop/autostartentry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {
const QString command = QStringLiteral("varnel-radio-player");

// Asks for the location at every call instead of keeping it in a constant: a constant at file
// scope would be computed before initTestCase() turns test mode on, and would name the user's real
// folder.
QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

// The file name is the application id from programAt() plus ".desktop", and the two must change
// together. One test compares this path with the entry's own filePath().
QString entryFile()
{
    return autostartFolder() + QStringLiteral("/de.varnelradio.Player.desktop");
}

AutostartProgram programAt(const QString &executable)
{
    return {.applicationId = QStringLiteral("de.varnelradio.Player"),
            .displayName = QStringLiteral("VARNEL-RADIO Player"),
            .command = command,
            .executable = executable};
}

// A stand-in for the program that writes its tag and its arguments into $RECORD, one a line.
bool makeProgram(const QString &path, const QString &tag)
{
    // The parent folder has to be made first, since opening a file for writing does not create the
    // folders above it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The shell's printf repeats its format for each argument, so the tag "running" started with
    // --hidden leaves "running\n--hidden\n". The tag stands between single quotes in the script
    // and so must not contain one itself.
    file.write("#!/bin/sh\nprintf '%s\\n' '" + tag.toUtf8() + "' \"$@\" > \"$RECORD\"\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Replaces the whole file, because WriteOnly truncates it; the autostart folder must exist
// already. A failed check returns from this helper alone: the test is marked as failed, but its
// caller runs on.
void writeByHand(const QByteArray &text)
{
    QFile file(entryFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(text), text.size());
}

// The exit code stays -1 for a program that did not start, did not finish in time or crashed, so a
// comparison with 0 fails in all these cases.
struct Run {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end and gathers stdout and stderr together, so that a complaint on either
// shows in the output. An empty environment means that this process's own is inherited, including
// a PATH set by PathOverride.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {})
{
    QProcess process;
    if (!environment.isEmpty()) {
        process.setProcessEnvironment(environment);
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Also false when the program could not be started. The empty Run returned then has no output,
    // just like a silent success, which is why callers compare the exit code as well.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// PATH for the time of one test.
class PathOverride {
public:
    explicit PathOverride(const QString &path)
        : _before(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    // Restoring in the destructor matters because a failed QVERIFY or QCOMPARE returns from the
    // middle of a test, and the next test must not inherit its PATH.
    ~PathOverride() { qputenv("PATH", _before); }

private:
    QByteArray _before;
};
} // namespace

// The autostart entry on real files under a config folder of the test's own, read by the
// desktop's own tools: desktop-file-validate, and GLib's launcher (gio launch), which starts
// what the entry names the way a session starts it at login.
class TestAutostartEntry : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests. Without test mode, the removal in init() would hit the user's
    // real autostart folder.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Runs before each data row. Two removals are needed because the path may hold a folder or,
    // after the row that blocks it, a plain file, which removeRecursively() does not delete.
    void init()
    {
        QDir(autostartFolder()).removeRecursively();
        QFile::remove(autostartFolder());
    }

    void writesAnEntryTheSessionStarts_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("folder"); // of the running executable, under a temporary folder
        QTest::addColumn<bool>("launchable");
        QTest::newRow("installed on PATH") << true << "build" << true;
        QTest::newRow("not installed") << false << "build" << true;
        // The raw string keeps quotes, backslash and backticks as they are. It holds no slash, so
        // it is one folder name, and an entry that quotes any of these characters wrongly would
        // start nothing or something else.
        QTest::newRow("not installed, in a folder a shell would read otherwise")
            << false << R"(Mein "Radio" $HOME `date` \ & ; (neu) #1 'x' <y>|*?~)" << true;
        // GLib looks for the program before it expands "%%" back to "%", so it cannot start this
        // one; the entry still follows the standard, and reads back as this program's.
        QTest::newRow("not installed, in a folder with a percent sign") << false << "100% Radio" << false;
    }

    void writesAnEntryTheSessionStarts()
    {
        QFETCH(bool, installed);
        QFETCH(QString, folder);
        QFETCH(bool, launchable);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString executable = root.filePath(folder + QStringLiteral("/varnel-radio-player"));
        QVERIFY(makeProgram(bin + QStringLiteral("/varnel-radio-player"), QStringLiteral("installed")));
        QVERIFY(makeProgram(executable, QStringLiteral("running")));
        // With the program installed this gives "<root>/bin:/usr/bin:/bin", otherwise just
        // "/usr/bin:/bin". The validator and gio are looked up along this PATH too, so they have
        // to be in one of the system folders.
        const QString path = (installed ? bin + u':' : QString()) + QStringLiteral("/usr/bin:/bin");
        // Set before the entry is made, so that whatever it looks up on PATH is found under the
        // row's conditions and not the machine's.
        PathOverride pathOverride(path);

        AutostartEntry entry(programAt(executable));
        QSignalSpy changes(&entry, &AutostartEntry::enabledChanged);
        QVERIFY(!entry.isEnabled());
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.isEnabled());
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.last().first().toBool(), true);
        QCOMPARE(entry.filePath(), entryFile());

        QFile file(entryFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.startsWith("[Desktop Entry]\n"));
        QVERIFY(text.contains("\nType=Application\n"));
        QVERIFY(text.contains("\nName=VARNEL-RADIO Player\n"));
        if (installed) {
            // As the packaged entry starts it: by name.
            QVERIFY2(text.contains("\nExec=varnel-radio-player --hidden\n"), text.constData());
        }
        // Empty output is demanded besides exit code 0, so that a mere warning or hint from the
        // validator fails the test as well.
        const Run validation = run(QStringLiteral("desktop-file-validate"), {entryFile()});
        QCOMPARE(validation.output, QString());
        QCOMPARE(validation.exitCode, 0);

        if (launchable) {
            const QString record = root.filePath(QStringLiteral("record"));
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("PATH"), path);
            environment.insert(QStringLiteral("RECORD"), record);
            environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
            const Run launch = run(QStringLiteral("gio"), {QStringLiteral("launch"), entryFile()}, environment);
            QCOMPARE(launch.output, QString());
            QCOMPARE(launch.exitCode, 0);
            QFile recorded(record);
            // The launcher can return before the started program has written anything. The size is
            // checked too, because the shell creates the file for its redirection before printf
            // fills it.
            QTRY_VERIFY(recorded.exists() && recorded.size() > 0);
            QVERIFY(recorded.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(recorded.readAll()),
                     (installed ? QStringLiteral("installed") : QStringLiteral("running"))
                         + QStringLiteral("\n--hidden\n"));
        }

        // A new run reads the file as this one left it.
        QVERIFY(AutostartEntry(programAt(executable)).isEnabled());

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!entry.isEnabled());
        QVERIFY(!QFile::exists(entryFile()));
        // Two signals in all, one for each switch: reading the state or making the second entry
        // above must not add one here.
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().first().toBool(), false);
    }

    // The file has the last word, whoever changed it: the entry follows it while it runs, and
    // reads it so at the next start.
    void followsTheFileChangedByHand_data()
    {
        QTest::addColumn<QByteArray>("ending"); // appended to the entry as written; null: replaced
        QTest::addColumn<QByteArray>("replacement"); // null with a null ending: removed
        QTest::addColumn<bool>("enabled");
        QTest::newRow("removed") << QByteArray() << QByteArray() << false;
        QTest::newRow("switched off") << QByteArray("Hidden=true\n") << QByteArray() << false;
        QTest::newRow("switched off in GNOME's startup settings")
            << QByteArray("X-GNOME-Autostart-enabled=false\n") << QByteArray() << false;
        QTest::newRow("another program under the name")
            << QByteArray() << QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=other-player --hidden\n")
            << false;
        QTest::newRow("the program only in another group")
            << QByteArray() << QByteArray("[Desktop Action x]\nType=Application\nName=X\nExec=varnel-radio-player\n")
            << false;
        // The length is given because the text contains zero bytes, at which a plain C string
        // would end: 1 + 3 + 3 + 2 + 2 makes 11. The literal is split after \x7f since the E that
        // follows would otherwise be read as another hex digit.
        QTest::newRow("not a desktop entry") << QByteArray()
                                             << QByteArray("\x7f"
                                                           "ELF\x02\x01\x01\0\0\xff\xfe",
                                                           11)
                                             << false;
        // The first lines alone would count as this program's entry. The 70000 characters after
        // them form a comment line, so size is the one thing that speaks against the file.
        QTest::newRow("larger than any entry")
            << QByteArray() << "[Desktop Entry]\nType=Application\nExec=varnel-radio-player\n" + QByteArray(70000, '#')
            << false;
        QTest::newRow("the packaged entry, copied there")
            << QByteArray()
            << QByteArray("[Desktop Entry]\nType=Application\nName=VARNEL-RADIO Player\nExec=varnel-radio-player\n")
            << true;
        QTest::newRow("installed elsewhere, by its path")
            << QByteArray()
            << QByteArray("[Desktop Entry]\nType = Application\nExec=/usr/local/bin/varnel-radio-player --hidden\n")
            << true;
        QTest::newRow("switched on again") << QByteArray("Hidden=false\n") << QByteArray() << true;
    }

    void followsTheFileChangedByHand()
    {
        QFETCH(QByteArray, ending);
        QFETCH(QByteArray, replacement);
        QFETCH(bool, enabled);
        AutostartEntry entry(programAt(QStringLiteral("/opt/player/build/varnel-radio-player")));
        QVERIFY(entry.setEnabled(true));
        // Kept before the entry may be switched off below, since that removes the file; the rows
        // with an ending append to this text.
        const QByteArray written = entry.text();
        // A change that leaves the option on is seen from off.
        if (enabled) {
            QVERIFY(entry.setEnabled(false));
        }
        // Made after the switching above, so that it records just what the change by hand brings
        // about.
        QSignalSpy changes(&entry, &AutostartEntry::enabledChanged);

        if (!ending.isNull()) {
            writeByHand(written + ending);
        } else if (!replacement.isNull()) {
            writeByHand(replacement);
        } else {
            QVERIFY(QFile::remove(entryFile()));
        }
        QTRY_COMPARE(entry.isEnabled(), enabled);
        QVERIFY(!changes.isEmpty());
        // The last signal is compared and not their number, as truncating a file and then writing
        // it may be noticed as more than one change.
        QCOMPARE(changes.last().first().toBool(), enabled);
        QCOMPARE(AutostartEntry(programAt(QStringLiteral("/opt/player/build/varnel-radio-player"))).isEnabled(),
                 enabled);
    }

    // Something other than a file at the entry's place is not read: a FIFO would block the
    // start for good, a device would never end. A link to a real entry is read as the entry.
    void onlyARegularFileIsRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << false;
        QTest::newRow("a link to /dev/zero") << QStringLiteral("zero") << false;
        QTest::newRow("a folder") << QStringLiteral("folder") << false;
        QTest::newRow("a link to an entry") << QStringLiteral("link") << true;
    }

    void onlyARegularFileIsRead()
    {
        QFETCH(QString, kind);
        QFETCH(bool, enabled);
        QVERIFY(QDir().mkpath(autostartFolder()));
        const QByteArray path = QFile::encodeName(entryFile());
        if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else if (kind == QLatin1String("zero")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), entryFile()));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(entryFile()));
        } else {
            // The target lies one level above the autostart folder, so the link is the only thing
            // in that folder. init() does not remove it, but WriteOnly empties it before it is
            // written again.
            const QString elsewhere = QDir(autostartFolder()).filePath(QStringLiteral("../kept.desktop"));
            QFile kept(elsewhere);
            QVERIFY(kept.open(QIODevice::WriteOnly));
            kept.write("[Desktop Entry]\nType=Application\nName=VARNEL-RADIO Player\nExec=varnel-radio-player\n");
            kept.close();
            QVERIFY(QFile::link(elsewhere, entryFile()));
        }
        // Made after the file is in place, so this covers the reading at the start and not the
        // watching.
        const AutostartEntry entry(programAt(QStringLiteral("/opt/player/build/varnel-radio-player")));
        QCOMPARE(entry.isEnabled(), enabled);
    }

    // Without an autostart folder there is nothing to watch but the folder above it.
    void followsAFolderMadeByHand()
    {
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        AutostartEntry entry(programAt(QStringLiteral("/opt/player/build/varnel-radio-player")));
        QVERIFY(!entry.isEnabled());
        // No event loop runs between this line and the QTRY below, so folder and file both exist
        // by the time the entry hears of either. It has to read the file on finding the folder,
        // not wait for a further change.
        QVERIFY(QDir().mkdir(autostartFolder()));
        writeByHand("[Desktop Entry]\nType=Application\nName=VARNEL-RADIO Player\nExec=varnel-radio-player\n");
        QTRY_VERIFY(entry.isEnabled());
        QVERIFY(QDir(autostartFolder()).removeRecursively());
        QTRY_VERIFY(!entry.isEnabled());
    }

    void whatCannotBeWrittenLeavesItOff_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("warning");
        QTest::newRow("the autostart folder is a file")
            << true << QStringLiteral("/opt/player/build/varnel-radio-player")
            << QStringLiteral("Could not make the autostart folder .*");
        QTest::newRow("a program path no entry can hold")
            << false << QStringLiteral("/opt/player/line\nbreak/varnel-radio-player")
            << QStringLiteral("Cannot name .* in an autostart entry");
    }

    void whatCannotBeWrittenLeavesItOff()
    {
        QFETCH(bool, folderBlocked);
        QFETCH(QString, executable);
        QFETCH(QString, warning);
        QVERIFY(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        if (folderBlocked) {
            QFile blocker(autostartFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Keeps a copy installed elsewhere on the machine from being found by name, which would
        // spare the entry the path with the line break that the second row is about.
        PathOverride pathOverride(QStringLiteral("/usr/bin:/bin"));
        AutostartEntry entry(programAt(executable));
        QSignalSpy changes(&entry, &AutostartEntry::enabledChanged);
        // Must come before the call that warns. It also makes the warning compulsory: the test
        // fails if no message matches the pattern.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QVERIFY(!entry.setEnabled(true));
        QVERIFY(!entry.isEnabled());
        QVERIFY(changes.isEmpty());
        QVERIFY(!QFile::exists(entryFile()));
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostartentry.moc"
