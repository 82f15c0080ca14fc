#pragma once

#include <QByteArray>

// A second of a quiet 440 Hz tone as MP3, made at build time; the stream server repeats it
// without end. Empty when the file is missing.
QByteArray toneMp3();
