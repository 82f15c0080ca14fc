#pragma once

#include "mp3frames.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

// The endless live stream: the tune's frames in a loop, on one clock for every listener, sent
// at the pace they play. A new listener first gets a short burst of what has just played, so
// its player can fill its buffer and start at once.
class StreamBroadcaster final : public QObject {
    Q_OBJECT

public:
    static constexpr int burstMilliseconds = 2000;
    static constexpr int tickMilliseconds = 100;
    // A listener that stops reading is let go once this much waits for it.
    static constexpr qint64 maxBacklog = 2 * 1024 * 1024;

    explicit StreamBroadcaster(Mp3Frames tune, QObject *parent = nullptr);

    // Takes over a connection whose request asked for the stream: sends the answer's head and
    // the burst, then the stream until the listener goes.
    void addListener(QTcpSocket *socket);

private:
    qint64 frameNumberNow() const;
    QByteArray framesBetween(qint64 first, qint64 end) const;
    void sendDueFrames();
    void removeGone();

    Mp3Frames _tune;
    QElapsedTimer _clock;
    QTimer _ticker;
    qint64 _nextFrame = 0;
    QList<QPointer<QTcpSocket>> _listeners;
};
