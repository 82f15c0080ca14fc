/*
 * Both entry points run the same search and differ only in whether a missing folder is created.
 * The plain name is tried first, then the one with the user's id, and the first that passes the
 * checks is returned.
 */
#include "platform/privatefolder.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFolder {

namespace {
// Taken stands for every failure, also for a folder that is absent or whose mode cannot be
// changed.
enum class Claim { Ours, Taken };
enum class Missing { Create, Leave };

Claim claim(const QString &path, Missing missing)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // EEXIST is no failure yet: the checks below decide whether what holds the name is usable.
    if (missing == Missing::Create && ::mkdir(nativePath.constData(), 0700) != 0 && errno != EEXIST) {
        return Claim::Taken;
    }
    struct stat status {};
    // lstat does not follow a link, so a symlink to a directory is refused too.
    if (::lstat(nativePath.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        return Claim::Taken;
    }
    // Our own folder, perhaps from a version that made it readable for everyone.
    if ((status.st_mode & 07777) != 0700 && ::chmod(nativePath.constData(), 0700) != 0) {
        return Claim::Taken;
    }
    return Claim::Ours;
}

std::optional<QString> claimEither(const QString &parent, const QString &name, Missing missing)
{
    const QString shared = parent + QLatin1Char('/') + name;
    if (claim(shared, missing) == Claim::Ours) {
        return shared;
    }
    // With parent /tmp, name app and uid 1000 this gives /tmp/app-1000.
    const QString ownName = shared + QLatin1Char('-') + QString::number(::geteuid());
    if (claim(ownName, missing) == Claim::Ours) {
        return ownName;
    }
    return std::nullopt;
}
} // namespace

std::optional<QString> ensure(const QString &parent, const QString &name)
{
    return claimEither(parent, name, Missing::Create);
}

std::optional<QString> existing(const QString &parent, const QString &name)
{
    return claimEither(parent, name, Missing::Leave);
}

} // namespace PrivateFolder
