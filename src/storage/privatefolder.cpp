#include "storage/privatefolder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString runtimeDirectory()
{
    return qEnvironmentVariable("XDG_RUNTIME_DIR");
}

QString describe(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Where the run folders of one name are, and how their names begin (mkdtemp adds six letters
// or digits). Under the runtime directory they sit in a folder of ours; in the temporary
// directory, which everyone shares, they sit side by side with everyone's files.
struct RunFolders {
    QString parent;
    QString prefix;
    bool parentIsOurs = false;
};

RunFolders runFoldersOf(const QString &name)
{
    const QString runtime = runtimeDirectory();
    if (!runtime.isEmpty()) {
        return {.parent = runtime + QLatin1Char('/') + name, .prefix = QStringLiteral("run-"), .parentIsOurs = true};
    }
    return {.parent = QDir::tempPath(), .prefix = name + QLatin1Char('-')};
}

// A real directory (no link) of this user's that nobody else may enter, as mkdtemp makes it.
bool isPrivateDirectory(const struct stat &status)
{
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// The folder under the runtime directory that holds the run folders: a real directory of ours,
// made when `create` says so, closed to everyone else.
bool claimParent(const QString &path, bool create, QString *failure)
{
    const QByteArray native = QFile::encodeName(path);
    if (create && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        *failure = QStringLiteral("Cannot make %1: %2").arg(path, describe(error));
        return false;
    }
    struct stat status { };
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        *failure = QStringLiteral("%1 is not a folder of this user's").arg(path);
        return false;
    }
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) {
        const int error = errno;
        *failure = QStringLiteral("Cannot close %1 to other users: %2").arg(path, describe(error));
        return false;
    }
    return true;
}

// The path still leads to the open folder.
bool isStillThere(int folder, const QByteArray &path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(folder, &opened) == 0 && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev
        && named.st_ino == opened.st_ino;
}

// Opens a private folder of ours and takes its lock without waiting; -1 when it is something
// else, when a live run holds the lock, or when it went before the lock was taken (a sweep
// removes a folder while it holds the lock, so the name must still lead to what was locked).
int lockFolder(const QByteArray &path)
{
    // Close-on-exec: a program started from here must not keep the lock after this run ends.
    const int folder = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    struct stat opened { };
    if (::fstat(folder, &opened) != 0 || !isPrivateDirectory(opened) || ::flock(folder, LOCK_EX | LOCK_NB) != 0
        || !isStillThere(folder, path)) {
        ::close(folder);
        return -1;
    }
    return folder;
}

// In a folder whose lock we hold: removes the plain files `isOurs` accepts (a link is never
// followed nor removed), then the folder, which stays while anything else is left in it.
int clearLockedFolder(int folder, const QByteArray &path, const PrivateFolder::FileFilter &isOurs)
{
    int removed = 0;
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (DIR *entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent *entry = ::readdir(entries)) {
            struct stat status { };
            if (::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode)
                && isOurs(QFile::decodeName(entry->d_name)) && ::unlinkat(folder, entry->d_name, 0) == 0) {
                ++removed;
            }
        }
        ::closedir(entries);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::rmdir(path.constData());
    return removed;
}
} // namespace

PrivateFolder::PrivateFolder(QString name)
    : _name(std::move(name))
{
}

PrivateFolder::~PrivateFolder()
{
    if (_lockedFolder >= 0) {
        ::close(_lockedFolder);
    }
}

QString PrivateFolder::place()
{
    const QString runtime = runtimeDirectory();
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

std::optional<QString> PrivateFolder::ensure(QString *failure)
{
    if (_lockedFolder >= 0) {
        if (isStillThere(_lockedFolder, QFile::encodeName(_path))) {
            return _path;
        }
        // Removed from outside (a cleaner of old files, say): a new folder takes its place.
        ::close(_lockedFolder);
        _lockedFolder = -1;
    }
    const RunFolders runFolders = runFoldersOf(_name);
    QString reason;
    if (!runFolders.parentIsOurs || claimParent(runFolders.parent, true, &reason)) {
        // A sweep of another run may take a folder that is made but not locked yet: then the
        // next name is tried.
        constexpr int attempts = 3;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            QByteArray path = QFile::encodeName(runFolders.parent + QLatin1Char('/') + runFolders.prefix)
                + QByteArrayLiteral("XXXXXX");
            if (::mkdtemp(path.data()) == nullptr) {
                const int error = errno;
                reason = QStringLiteral("Cannot make a folder in %1: %2").arg(runFolders.parent, describe(error));
                break;
            }
            _lockedFolder = lockFolder(path);
            if (_lockedFolder >= 0) {
                _path = QFile::decodeName(path);
                return _path;
            }
            ::rmdir(path.constData());
            reason = QStringLiteral("Cannot lock %1").arg(QFile::decodeName(path));
        }
    }
    if (failure) {
        *failure = reason;
    }
    return std::nullopt;
}

void PrivateFolder::remove(const FileFilter &isOurs)
{
    if (_lockedFolder < 0) {
        return;
    }
    clearLockedFolder(_lockedFolder, QFile::encodeName(_path), isOurs);
    ::close(_lockedFolder);
    _lockedFolder = -1;
    _path.clear();
}

int PrivateFolder::sweepEnded(const QString &name, const FileFilter &isOurs)
{
    const RunFolders runFolders = runFoldersOf(name);
    QString unused;
    if (runFolders.parentIsOurs && !claimParent(runFolders.parent, false, &unused)) {
        return 0;
    }
    const QRegularExpression runFolderName(
        QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(runFolders.prefix)));
    int removed = 0;
    const QStringList entries =
        QDir(runFolders.parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries) {
        if (!runFolderName.match(entry).hasMatch()) {
            continue;
        }
        const QByteArray path = QFile::encodeName(runFolders.parent + QLatin1Char('/') + entry);
        const int folder = lockFolder(path);
        if (folder >= 0) {
            removed += clearLockedFolder(folder, path, isOurs);
            ::close(folder);
        }
    }
    return removed;
}
