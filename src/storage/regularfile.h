#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

// Files of the program's own that a hand, another program or an accident can replace with
// something else: a FIFO would block the reader for good, a device such as /dev/zero would
// never end. These read and append to only a regular file (after links), and never block to
// find out.
namespace RegularFile {
// Opens `path` for reading when it is a regular file; false, with `file` closed, otherwise.
bool open(QFile &file, const QString &path);
// Opens `path` to read and to append to, made when it is missing, when it is a regular file;
// false, with `file` closed, otherwise.
bool openToAppend(QFile &file, const QString &path);
// The whole file when it is a regular file of at most `limit` bytes.
std::optional<QByteArray> read(const QString &path, qint64 limit);
} // namespace RegularFile
