#include "storage/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString name = QStringLiteral("pictures");

mode_t modeOf(const QString &path)
{
    struct stat status { };
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

// Someone else's: the nobody user, which only root can hand a file to.
bool giveAway(const QString &path)
{
    return ::lchown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}

bool writeFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

bool isPicture(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+\\.png$"));
    return pattern.match(fileName).hasMatch();
}

// Another run of the player: a process of its own that holds its folder with one picture in it.
class OtherRun {
public:
    OtherRun()
    {
        _process.setProgram(QStringLiteral(HOLDER_EXECUTABLE));
        _process.setArguments({name});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }

    ~OtherRun()
    {
        _process.kill();
        _process.waitForFinished();
    }

    // Starts it and gives its folder, or nothing when it could not make one.
    std::optional<QString> start()
    {
        _process.start();
        if (!_process.waitForStarted() || !_process.waitForReadyRead(10000)) {
            return std::nullopt;
        }
        const QString folder = QString::fromLocal8Bit(_process.readLine().trimmed());
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    }

    // Ends it the way a crash or a kill does: it cleans up nothing.
    bool kill()
    {
        _process.kill();
        return _process.waitForFinished();
    }

private:
    QProcess _process;
};
} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _runtime = std::make_unique<QTemporaryDir>();
        _temp = std::make_unique<QTemporaryDir>();
        QVERIFY(_runtime->isValid() && _temp->isValid());
        _savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        _savedTemp = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime->path()));
        qputenv("TMPDIR", QFile::encodeName(_temp->path()));
    }

    void cleanup()
    {
        qputenv("XDG_RUNTIME_DIR", _savedRuntime);
        qputenv("TMPDIR", _savedTemp);
        _runtime.reset();
        _temp.reset();
    }

    // Each run gets a folder of its own that only this user can enter: in a folder of ours
    // under the runtime directory, or made by mkdtemp in the temporary directory without one.
    void eachRunHasAPrivateFolderOfItsOwn_data()
    {
        QTest::addColumn<bool>("withRuntimeDirectory");
        QTest::newRow("runtime directory") << true;
        QTest::newRow("no runtime directory") << false;
    }

    void eachRunHasAPrivateFolderOfItsOwn()
    {
        QFETCH(bool, withRuntimeDirectory);
        if (!withRuntimeDirectory) {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        const QString expected = withRuntimeDirectory
            ? QRegularExpression::escape(_runtime->path()) + QStringLiteral("/pictures/run-[A-Za-z0-9]{6}")
            : QRegularExpression::escape(_temp->path()) + QStringLiteral("/pictures-[A-Za-z0-9]{6}");
        QCOMPARE(PrivateFolder::place(), withRuntimeDirectory ? _runtime->path() : _temp->path());

        PrivateFolder first(name);
        PrivateFolder second(name);
        QString failure;
        const std::optional<QString> folder = first.ensure(&failure);
        QVERIFY2(folder, qPrintable(failure));
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(*folder).hasMatch(),
                 qPrintable(*folder));
        QVERIFY(QFileInfo(*folder).isDir() && !QFileInfo(*folder).isSymLink());
        QCOMPARE(QFileInfo(*folder).ownerId(), ::geteuid());
        QCOMPARE(modeOf(*folder), mode_t(0700));
        if (withRuntimeDirectory) {
            QCOMPARE(modeOf(_runtime->filePath(name)), mode_t(0700));
        }
        QCOMPARE(first.ensure(), folder);

        const std::optional<QString> other = second.ensure();
        QVERIFY(other && *other != *folder);
    }

    // What another local account put in the shared temporary directory under our names first
    // does not stop us, and is neither used nor touched.
    void namesTakenInTheSharedTemporaryDirectoryAreNoObstacle_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("files") << QStringLiteral("file");
        QTest::newRow("links to a folder of ours") << QStringLiteral("link");
        QTest::newRow("another user's folders") << QStringLiteral("foreign");
    }

    void namesTakenInTheSharedTemporaryDirectoryAreNoObstacle()
    {
        QFETCH(QString, holder);
        qunsetenv("XDG_RUNTIME_DIR");
        const QString target = _temp->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(target));
        const QStringList taken{_temp->filePath(name),
                                _temp->filePath(name + QLatin1Char('-') + QString::number(::geteuid()))};
        for (const QString &path : taken) {
            if (holder == u"file") {
                QVERIFY(writeFile(path));
            } else if (holder == u"link") {
                QVERIFY(QFile::link(target, path));
            } else {
                QVERIFY(QDir().mkdir(path));
                QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
                if (!giveAway(path)) {
                    QSKIP("Only root can give a folder to another user");
                }
            }
        }

        PrivateFolder folder(name);
        const std::optional<QString> made = folder.ensure();
        QVERIFY(made);
        QVERIFY(!taken.contains(*made));
        QVERIFY(writeFile(*made + QStringLiteral("/1.png")));
        QVERIFY(QDir(target).isEmpty());
        for (const QString &path : taken) {
            QCOMPARE(QFileInfo(path).isSymLink(), holder == u"link");
            QVERIFY(QFileInfo(path).isSymLink() || QFileInfo(path).isFile() || QDir(path).isEmpty());
        }
    }

    // The folder under the runtime directory must be a real folder of ours; when it is not,
    // there is no folder, and nothing is done through what stands there.
    void theRuntimeFolderMustBeOurs_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("a link to a folder of ours") << QStringLiteral("link");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
    }

    void theRuntimeFolderMustBeOurs()
    {
        QFETCH(QString, holder);
        const QString path = _runtime->filePath(name);
        const QString target = _runtime->filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkdir(target));
        if (holder == u"file") {
            QVERIFY(writeFile(path));
        } else if (holder == u"link") {
            QVERIFY(QFile::link(target, path));
        } else {
            QVERIFY(QDir().mkdir(path));
            if (!giveAway(path)) {
                QSKIP("Only root can give a folder to another user");
            }
        }

        PrivateFolder folder(name);
        QString failure;
        QCOMPARE(folder.ensure(&failure), std::nullopt);
        QVERIFY2(failure.contains(path), qPrintable(failure));
        QVERIFY(QDir(target).isEmpty());
        QCOMPARE(PrivateFolder::sweepEnded(name, isPicture), 0);
    }

    void ourOpenRuntimeFolderIsClosed()
    {
        const QString path = _runtime->filePath(name);
        QVERIFY(QDir().mkdir(path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        PrivateFolder folder(name);
        QVERIFY(folder.ensure());
        QCOMPARE(modeOf(path), mode_t(0700));
    }

    // remove() takes this run's files and its folder; anything else keeps the folder. A later
    // ensure() makes a new one.
    void removeTakesOurFilesAndThenTheFolder()
    {
        PrivateFolder folder(name);
        const std::optional<QString> path = folder.ensure();
        QVERIFY(path);
        const QString outside = _runtime->filePath(QStringLiteral("2.png"));
        QVERIFY(writeFile(outside));
        for (const QString &file : {QStringLiteral("1.png"), QStringLiteral("notes.txt")}) {
            QVERIFY(writeFile(*path + QLatin1Char('/') + file));
        }
        QVERIFY(QFile::link(outside, *path + QStringLiteral("/3.png")));
        QVERIFY(QDir().mkdir(*path + QStringLiteral("/4.png")));

        folder.remove(isPicture);
        QCOMPARE(QDir(*path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 (QStringList{QStringLiteral("3.png"), QStringLiteral("4.png"), QStringLiteral("notes.txt")}));
        QVERIFY(QFileInfo::exists(outside));

        const std::optional<QString> next = folder.ensure();
        QVERIFY(next && *next != *path);
        QVERIFY(writeFile(*next + QStringLiteral("/1.png")));
        folder.remove(isPicture);
        QVERIFY(!QFileInfo::exists(*next));
    }

    // Two runs at once, in two sessions of one user: a sweep takes what a run that was killed
    // left, and leaves the folder of a run still going (and its own) as they are, whatever
    // their process ids. Only folders made as ours are looked at.
    void aSweepTakesOnlyWhatEndedRunsLeft_data()
    {
        QTest::addColumn<bool>("withRuntimeDirectory");
        QTest::newRow("runtime directory") << true;
        QTest::newRow("no runtime directory") << false;
    }

    void aSweepTakesOnlyWhatEndedRunsLeft()
    {
        QFETCH(bool, withRuntimeDirectory);
        if (!withRuntimeDirectory) {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        OtherRun live;
        OtherRun killed;
        OtherRun killedWithMore;
        const std::optional<QString> liveFolder = live.start();
        const std::optional<QString> killedFolder = killed.start();
        const std::optional<QString> keptFolder = killedWithMore.start();
        QVERIFY(liveFolder && killedFolder && keptFolder);
        QVERIFY(QFileInfo::exists(*killedFolder + QStringLiteral("/1.png")));
        QVERIFY(writeFile(*keptFolder + QStringLiteral("/notes.txt")));
        QVERIFY(killed.kill());
        QVERIFY(killedWithMore.kill());

        PrivateFolder own(name);
        const std::optional<QString> ownFolder = own.ensure();
        QVERIFY(ownFolder);
        QVERIFY(writeFile(*ownFolder + QStringLiteral("/1.png")));

        // Named like a run's folder, but not made as one: open to others, or a link.
        const QString parent = withRuntimeDirectory ? _runtime->filePath(name) : _temp->path();
        const QString prefix = withRuntimeDirectory ? QStringLiteral("/run-") : QStringLiteral("/pictures-");
        const QString open = parent + prefix + QStringLiteral("Open12");
        QVERIFY(QDir().mkdir(open));
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        QVERIFY(writeFile(open + QStringLiteral("/1.png")));
        const QString target = _temp->filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkdir(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
        QVERIFY(writeFile(target + QStringLiteral("/1.png")));
        const QString link = parent + prefix + QStringLiteral("Link12");
        QVERIFY(QFile::link(target, link));

        QCOMPARE(PrivateFolder::sweepEnded(name, isPicture), 2);

        QVERIFY(!QFileInfo::exists(*killedFolder));
        QCOMPARE(QDir(*keptFolder).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
        QVERIFY(QFileInfo::exists(*liveFolder + QStringLiteral("/1.png")));
        QVERIFY(QFileInfo::exists(*ownFolder + QStringLiteral("/1.png")));
        QVERIFY(QFileInfo::exists(open + QStringLiteral("/1.png")));
        QVERIFY(QFileInfo(link).isSymLink());
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/1.png")));

        // The live run ends the same way: now its folder goes too.
        QVERIFY(live.kill());
        QCOMPARE(PrivateFolder::sweepEnded(name, isPicture), 1);
        QVERIFY(!QFileInfo::exists(*liveFolder));
        QVERIFY(QFileInfo::exists(*ownFolder + QStringLiteral("/1.png")));
    }

private:
    std::unique_ptr<QTemporaryDir> _runtime;
    std::unique_ptr<QTemporaryDir> _temp;
    QByteArray _savedRuntime;
    QByteArray _savedTemp;
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "test_privatefolder.moc"
