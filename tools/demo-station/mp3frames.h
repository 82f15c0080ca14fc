#pragma once

#include <QByteArray>
#include <QList>

// An MPEG audio layer III file cut into its frames, so it can be sent frame by frame at the
// pace it plays.
struct Mp3Frames {
    QList<QByteArray> frames;
    int sampleRate = 0;
    int samplesPerFrame = 0;

    // Skips a leading ID3v2 tag; stops at the first byte that is not a frame.
    static Mp3Frames split(const QByteArray &file);
};
