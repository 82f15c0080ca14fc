/*
 * Sends one endless loop of MP3 frames to the connected listeners at playing speed. A clock
 * started at construction defines which frame is due, and a timer sends what has become due since
 * the last tick. All listeners share one position, so they hear the same moment. The timer runs
 * only while someone listens.
 */
#include "streambroadcaster.h"

#include <QTcpSocket>

StreamBroadcaster::StreamBroadcaster(Mp3Frames tune, QObject *parent)
    : QObject(parent)
    , _tune(std::move(tune))
{
    _clock.start();
    _ticker.setInterval(tickMilliseconds);
    connect(&_ticker, &QTimer::timeout, this, &StreamBroadcaster::sendDueFrames);
}

void StreamBroadcaster::addListener(QTcpSocket *socket)
{
    // Delimited by the end of the connection, as live streams are.
    socket->write("HTTP/1.0 200 OK\r\n"
                  "Content-Type: audio/mpeg\r\n"
                  "Cache-Control: no-cache, no-store\r\n"
                  "Connection: close\r\n"
                  "\r\n");
    // The position stands still while nobody listens. Without this jump to the present, the next
    // tick would send every frame missed since then.
    if (_listeners.isEmpty()) {
        _nextFrame = frameNumberNow();
        _ticker.start();
    }
    const qint64 burstFrames = qint64(burstMilliseconds) * _tune.sampleRate / _tune.samplesPerFrame / 1000;
    // The burst fills the player's buffer with frames from just before the shared position. It
    // ends exactly there, so the next tick continues without a gap or a repeat.
    socket->write(framesBetween(_nextFrame - burstFrames, _nextFrame));
    _listeners.append(socket);
    connect(socket, &QTcpSocket::disconnected, this, &StreamBroadcaster::removeGone);
}

qint64 StreamBroadcaster::frameNumberNow() const
{
    // At 44100 Hz and 1152 samples per frame, 10000 ms give frame 382.
    return _clock.elapsed() * _tune.sampleRate / _tune.samplesPerFrame / 1000;
}

QByteArray StreamBroadcaster::framesBetween(qint64 first, qint64 end) const
{
    QByteArray bytes;
    const qint64 count = _tune.frames.size();
    for (qint64 number = first; number < end; ++number) {
        // Shortly after the start the burst reaches below frame 0, and % keeps the sign in C++.
        // With 100 frames, -1 becomes (-1 + 100) % 100 = 99, the end of the loop.
        bytes += _tune.frames.at(((number % count) + count) % count);
    }
    return bytes;
}

void StreamBroadcaster::sendDueFrames()
{
    removeGone();
    if (_listeners.isEmpty()) {
        _ticker.stop();
        return;
    }
    const qint64 now = frameNumberNow();
    const QByteArray due = framesBetween(_nextFrame, now);
    _nextFrame = now;
    // A copy: letting a listener go removes it from the list.
    const QList<QPointer<QTcpSocket>> listeners = _listeners;
    for (const QPointer<QTcpSocket> &listener : listeners) {
        // The pointer turns null when its socket is deleted, which can happen while this loop
        // runs.
        if (!listener) {
            continue;
        }
        // A listener that reads too slowly is cut off, since its unsent data would otherwise pile
        // up in memory.
        if (listener->bytesToWrite() > maxBacklog) {
            listener->abort();
            continue;
        }
        listener->write(due);
    }
}

// Runs on each disconnect and again at each tick, so the list is already pruned when the tick
// checks whether it is empty.
void StreamBroadcaster::removeGone()
{
    _listeners.removeIf([](const QPointer<QTcpSocket> &listener) {
        return !listener || listener->state() != QAbstractSocket::ConnectedState;
    });
}
