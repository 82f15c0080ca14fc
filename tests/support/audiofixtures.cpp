/*
 * Reads the whole MP3 afresh from the path in TONE_MP3.
 */
#include "audiofixtures.h"

#include <QFile>

QByteArray toneMp3()
{
    QFile file(QStringLiteral(TONE_MP3));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
