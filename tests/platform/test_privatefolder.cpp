/*
 * Tests how PrivateFolder picks a folder that only its owner can enter. The plain name is used
 * when it is free or already our own folder; otherwise a second name with the user id appended is
 * tried, and if that is taken too there is no result. Each test works in a fresh temporary
 * directory and compares the returned path, the mode bits and what already stood there.
 */
#include "platform/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
mode_t modeOf(const QString &path)
{
    // Zeroed, so a path that does not exist gives mode 0 instead of random bits. lstat() looks at
    // a link itself and does not follow it.
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    // Drops the file type and keeps the permissions along with the setuid, setgid and sticky bits,
    // so a stray special bit fails the comparison with 0700.
    return status.st_mode & 07777;
}

// Someone else's: the nobody user, which only root can hand a folder to.
bool giveAway(const QString &path)
{
    return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
}
} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Replacing the pointer also deletes the previous test's directory with its contents.
        _parent = std::make_unique<QTemporaryDir>();
        QVERIFY(_parent->isValid());
        _shared = _parent->filePath(QStringLiteral("pictures"));
        // The fallback name: for user id 1000 it is pictures-1000.
        _own = _shared + QStringLiteral("-") + QString::number(::geteuid());
    }

    void aMissingFolderIsCreatedPrivate()
    {
        QCOMPARE(PrivateFolder::ensure(_parent->path(), QStringLiteral("pictures")), std::optional<QString>(_shared));
        QVERIFY(QFileInfo(_shared).isDir());
        QCOMPARE(modeOf(_shared), mode_t(0700));
    }

    void ourOpenFolderIsClosed()
    {
        QVERIFY(QDir().mkdir(_shared));
        // Set explicitly, because the mode mkdir gives depends on the umask.
        QVERIFY(::chmod(QFile::encodeName(_shared).constData(), 0777) == 0);
        QCOMPARE(PrivateFolder::ensure(_parent->path(), QStringLiteral("pictures")), std::optional<QString>(_shared));
        QCOMPARE(modeOf(_shared), mode_t(0700));
    }

    // Whatever else holds the name is left alone, and a folder of our own beside it is used.
    void aNameHeldOtherwiseIsPassedBy_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a link to our own folder") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("another user's folder") << QStringLiteral("foreign");
    }

    void aNameHeldOtherwiseIsPassedBy()
    {
        QFETCH(QString, holder);
        const QString target = _parent->filePath(QStringLiteral("elsewhere"));
        if (holder == u"link") {
            QVERIFY(QDir().mkdir(target));
            QVERIFY(QFile::link(target, _shared));
        } else if (holder == u"file") {
            QFile file(_shared);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkdir(_shared));
            // Without root the folder cannot change hands, so this row is skipped instead of
            // failing.
            if (!giveAway(_shared)) {
                QSKIP("Only root can give a folder to another user");
            }
        }
        const QFileInfo before(_shared);
        // Only the link row creates the target. In the other rows the mode is 0 before and after,
        // so the last comparison holds trivially there.
        const mode_t targetModeBefore = modeOf(target);

        QCOMPARE(PrivateFolder::ensure(_parent->path(), QStringLiteral("pictures")), std::optional<QString>(_own));
        QCOMPARE(modeOf(_own), mode_t(0700));
        QCOMPARE(QFileInfo(_shared).isSymLink(), before.isSymLink());
        QCOMPARE(QFileInfo(_shared).ownerId(), before.ownerId());
        // Nothing was done through the link.
        QCOMPARE(modeOf(target), targetModeBefore);
    }

    // Looking for the folder creates nothing, and finds the same folder ensure gives.
    void existingFindsWithoutCreating()
    {
        QCOMPARE(PrivateFolder::existing(_parent->path(), QStringLiteral("pictures")), std::nullopt);
        QVERIFY(QDir(_parent->path()).isEmpty());

        // A link occupies the plain name, even though it leads to a folder of ours. existing()
        // must not accept it, and finds nothing until ensure() has created the fallback.
        QVERIFY(QFile::link(_parent->path(), _shared));
        QCOMPARE(PrivateFolder::existing(_parent->path(), QStringLiteral("pictures")), std::nullopt);
        QCOMPARE(PrivateFolder::ensure(_parent->path(), QStringLiteral("pictures")), std::optional<QString>(_own));
        QCOMPARE(PrivateFolder::existing(_parent->path(), QStringLiteral("pictures")), std::optional<QString>(_own));
    }

    void nothingWhenBothNamesAreTaken()
    {
        // Opening for writing creates both files, so neither name is left for a folder.
        QFile shared(_shared);
        QVERIFY(shared.open(QIODevice::WriteOnly));
        QFile own(_own);
        QVERIFY(own.open(QIODevice::WriteOnly));
        QCOMPARE(PrivateFolder::ensure(_parent->path(), QStringLiteral("pictures")), std::nullopt);
    }

private:
    std::unique_ptr<QTemporaryDir> _parent;
    QString _shared;
    QString _own;
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "test_privatefolder.moc"
