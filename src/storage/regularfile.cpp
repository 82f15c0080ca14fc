#include "storage/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool openRegular(QFile &file, const QString &path, int flags, QIODevice::OpenMode mode)
{
    // Without O_NONBLOCK, opening a FIFO waits for the other end; the type is then checked on
    // what was opened, not on the path, which could change in between.
    const int descriptor = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    struct stat status { };
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    if (!file.open(descriptor, mode, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return false;
    }
    return true;
}
} // namespace

bool RegularFile::open(QFile &file, const QString &path)
{
    return openRegular(file, path, O_RDONLY, QIODevice::ReadOnly);
}

bool RegularFile::openToAppend(QFile &file, const QString &path)
{
    return openRegular(file, path, O_RDWR | O_APPEND | O_CREAT, QIODevice::ReadWrite | QIODevice::Append);
}

std::optional<QByteArray> RegularFile::read(const QString &path, qint64 limit)
{
    QFile file;
    if (!open(file, path) || file.size() > limit) {
        return std::nullopt;
    }
    // The size can grow after it was looked at; what is read stays within the limit.
    QByteArray content = file.read(limit + 1);
    if (content.size() > limit || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return content;
}
