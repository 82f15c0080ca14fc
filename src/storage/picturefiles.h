#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

// Our own PNG files of the moderators' pictures, which the desktop's toast server and media
// controls read by path: in private folders of the runs (see PrivateFolder) under folderName,
// each named by the millisecond it was written.
namespace PictureFiles {
inline const QString folderName = QStringLiteral("ravuzizudorovarev");

// Whether a file in such a folder is one of our pictures, by its name.
bool isPicture(const QString &fileName);

// Writes png into a new file in folder, named by milliseconds. The file is created exclusively,
// so an existing file (or a link planted under a future name) is never written through; a taken
// name gets the next suffix. Gives the file's path, or an empty one and why in `failure`.
QString writeNew(const QDir &folder, qint64 milliseconds, const QByteArray &png, QString *failure);

// Removes the file at path, if there is one.
void remove(const QString &path);
} // namespace PictureFiles
