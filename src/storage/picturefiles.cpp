/*
 * Creates, recognises and deletes picture files named by a number of milliseconds. writeNew tries
 * one name after another until a file can be created; isPicture accepts the same forms, so the
 * name pattern and pictureFileName must change together.
 */
#include "storage/picturefiles.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
// Picture files are "<milliseconds>.png", or "<milliseconds>-<n>.png" when another picture
// took that millisecond's name first.
QString pictureFileName(qint64 milliseconds, int suffix)
{
    return suffix == 0 ? QStringLiteral("%1.png").arg(milliseconds)
                       : QStringLiteral("%1-%2.png").arg(milliseconds).arg(suffix);
}
} // namespace

bool PictureFiles::isPicture(const QString &fileName)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(-[0-9]+)?\\.png$"));
    return pattern.match(fileName).hasMatch();
}

QString PictureFiles::writeNew(const QDir &folder, qint64 milliseconds, const QByteArray &png, QString *failure)
{
    constexpr int maxSuffix = 1000;
    for (int suffix = 0; suffix <= maxSuffix; ++suffix) {
        const QString path = folder.filePath(pictureFileName(milliseconds, suffix));
        const QFileInfo existing(path);
        // exists() follows links and is false for one whose target is missing; isSymLink() catches
        // that case.
        if (existing.exists() || existing.isSymLink()) {
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The name may have been taken since the check above, and then the next suffix is
            // tried. Otherwise the cause lies elsewhere, such as a missing folder, and the loop
            // ends.
            if (QFileInfo::exists(path)) {
                continue;
            }
            *failure = QStringLiteral("Cannot create %1 - %2").arg(path, file.errorString());
            return {};
        }
        // flush() brings out errors that buffering would hide, such as a full disk, while the
        // incomplete file can still be removed.
        if (file.write(png) != png.size() || !file.flush()) {
            *failure = QStringLiteral("Cannot write %1 - %2").arg(path, file.errorString());
            file.remove();
            return {};
        }
        file.close();
        return path;
    }
    *failure = QStringLiteral("No free picture file name for %1").arg(milliseconds);
    return {};
}

void PictureFiles::remove(const QString &path)
{
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}
