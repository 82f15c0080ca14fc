/*
 * Loops one MP3 to each streaming client at playback speed, from a single shared timer. A
 * connection waits until its request head is complete; then it is turned away with 503, parked, or
 * moved to the running streams, which onTick() feeds. A socket is in at most one of the held,
 * streaming and silent lists, and its disconnected handler clears it from them. The work happens
 * in the event loop, so a test must keep that running.
 */
#include "audiostreamserver.h"

#include <QTcpSocket>

namespace {
constexpr qint64 bytesPerSecond = 64000 / 8;
// Two seconds of sound, 16000 bytes, go out at once; afterwards each 100 ms tick adds 800 bytes.
constexpr qint64 burstBytes = 2 * bytesPerSecond;
constexpr int ticksPerSecond = 10;
} // namespace

AudioStreamServer::AudioStreamServer(QByteArray mp3, QObject *parent)
    : QObject(parent)
    , _mp3(std::move(mp3))
{
    connect(&_server, &QTcpServer::newConnection, this, &AudioStreamServer::onNewConnection);
    _pace.setInterval(1000 / ticksPerSecond);
    connect(&_pace, &QTimer::timeout, this, &AudioStreamServer::onTick);
    _clock.start();
}

// The sockets are the server's children and die with it; they must not report back to the
// half-destroyed stream server.
AudioStreamServer::~AudioStreamServer()
{
    for (QTcpSocket *socket : _server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
    }
}

bool AudioStreamServer::listen()
{
    if (!_server.listen(QHostAddress::LocalHost)) {
        return false;
    }
    // Remembered so that url() stays the same and refuseConnections(false) can take the same port
    // again.
    _port = _server.serverPort();
    return true;
}

QUrl AudioStreamServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/proxy/stream?mp=/stream").arg(_port));
}

bool AudioStreamServer::refuseConnections(bool refuse)
{
    if (refuse) {
        _server.close();
        return true;
    }
    return _server.isListening() || _server.listen(QHostAddress::LocalHost, _port);
}

void AudioStreamServer::holdAnswers(bool hold)
{
    _hold = hold;
    if (!hold) {
        const QList<QTcpSocket *> held = std::exchange(_held, {});
        for (QTcpSocket *socket : held) {
            startStreaming(socket);
        }
    }
}

void AudioStreamServer::breakOffAfter(std::chrono::milliseconds after, Breakoff how)
{
    _breakoffAfter = after;
    _breakoffHow = how;
}

void AudioStreamServer::setDown(bool down)
{
    _down = down;
    if (down) {
        // A copy, because breakOff() takes each socket out of _streams during the loop.
        const QList<QTcpSocket *> streams = _streams;
        for (QTcpSocket *socket : streams) {
            breakOff(socket, Breakoff::Reset);
        }
    }
}

void AudioStreamServer::breakOff(QTcpSocket *socket, Breakoff how)
{
    _lastBreakoff = _clock.elapsed();
    // Out of the list first, so onTick() sends nothing more, even when FallSilent leaves the
    // connection open.
    _streams.removeAll(socket);
    switch (how) {
    case Breakoff::Close:
        socket->disconnectFromHost();
        break;
    case Breakoff::Reset:
        socket->abort();
        break;
    case Breakoff::FallSilent:
        _silent.append(socket);
        break;
    }
}

void AudioStreamServer::onNewConnection()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _held.removeAll(socket);
            _streams.removeAll(socket);
            _silent.removeAll(socket);
            _offsets.remove(socket);
            _startTimes.remove(socket);
            socket->deleteLater();
        });
    }
}

void AudioStreamServer::onReadyRead(QTcpSocket *socket)
{
    if (_streams.contains(socket) || _held.contains(socket) || _silent.contains(socket)) {
        socket->readAll();
        return;
    }
    // Peeking leaves an incomplete head in the socket, so the next readyRead sees it from its
    // beginning.
    const QByteArray head = socket->peek(16 * 1024);
    if (!head.contains("\r\n\r\n")) {
        return;
    }
    socket->readAll();
    ++_requestCount;
    if (!head.toLower().contains("\r\nrange:")) {
        _freshRequestTimes.append(_clock.elapsed());
    }
    // Emitted before the choice below, so a directly connected slot can still call setDown() or
    // holdAnswers() for this very request.
    emit requestReceived();
    if (_down) {
        socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 8\r\n"
                      "Connection: close\r\n\r\nGestoert");
        socket->disconnectFromHost();
    } else if (_hold) {
        _held.append(socket);
    } else {
        startStreaming(socket);
    }
}

void AudioStreamServer::startStreaming(QTcpSocket *socket)
{
    _streams.append(socket);
    _startTimes[socket] = _clock.elapsed();
    socket->write(
        "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    send(socket, burstBytes);
    _pace.start();
}

// Continues where this socket's last send stopped and wraps at the end of the MP3, which must not
// be empty. With 10000 bytes of MP3, the 16000-byte burst goes out as 10000 and 6000, and the next
// send starts at offset 6000.
void AudioStreamServer::send(QTcpSocket *socket, qint64 bytes)
{
    qint64 &offset = _offsets[socket];
    while (bytes > 0) {
        const qint64 chunk = std::min(bytes, qint64(_mp3.size()) - offset);
        socket->write(_mp3.constData() + offset, chunk);
        offset = (offset + chunk) % _mp3.size();
        bytes -= chunk;
    }
}

void AudioStreamServer::onTick()
{
    const QList<QTcpSocket *> streams = _streams;
    for (QTcpSocket *socket : streams) {
        if (_breakoffAfter && _clock.elapsed() - _startTimes.value(socket) >= _breakoffAfter->count()) {
            // Cleared first, so that only one stream is hit, at the first tick after its time is
            // up.
            _breakoffAfter.reset();
            breakOff(socket, _breakoffHow);
        } else {
            send(socket, bytesPerSecond / ticksPerSecond);
        }
    }
}
