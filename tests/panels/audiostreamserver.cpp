/*
 * Accepts connections on the loopback address, waits for a complete request header and then feeds
 * each client from one shared buffer, whatever path was asked for. A socket moves into _held or
 * straight into _streams and leaves both when it disconnects, so the shared timer stops writing to
 * it. Call listen() before url(), which reads the port from the server.
 */
#include "audiostreamserver.h"

#include <QTcpSocket>

namespace {
// 64 kbit/s is 8000 bytes a second, so the burst is 16000 bytes and each tick sends 800.
constexpr qint64 bytesPerSecond = 64000 / 8;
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
    return _server.listen(QHostAddress::LocalHost);
}

QUrl AudioStreamServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/proxy/stream?mp=/stream").arg(_server.serverPort()));
}

void AudioStreamServer::holdAnswers(bool hold)
{
    _hold = hold;
    if (!hold) {
        // Emptied before streaming starts, so a socket is never counted in both lists.
        const QList<QTcpSocket *> held = std::exchange(_held, {});
        for (QTcpSocket *socket : held) {
            startStreaming(socket);
        }
    }
}

void AudioStreamServer::onNewConnection()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _held.removeAll(socket);
            _streams.removeAll(socket);
            _offsets.remove(socket);
            socket->deleteLater();
        });
    }
}

void AudioStreamServer::onReadyRead(QTcpSocket *socket)
{
    if (_streams.contains(socket) || _held.contains(socket)) {
        socket->readAll();
        return;
    }
    // A header may arrive in pieces: peeking leaves them in the socket's buffer until the blank
    // line ends it, so one request counts once.
    if (!socket->peek(16 * 1024).contains("\r\n\r\n")) {
        return;
    }
    socket->readAll();
    ++_requestCount;
    emit requestReceived();
    if (_hold) {
        _held.append(socket);
    } else {
        startStreaming(socket);
    }
}

void AudioStreamServer::startStreaming(QTcpSocket *socket)
{
    _streams.append(socket);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    send(socket, burstBytes);
    _pace.start();
}

void AudioStreamServer::send(QTcpSocket *socket, qint64 bytes)
{
    // A new socket starts at offset 0. With 10000 bytes of data, the burst of 16000 goes out as
    // 10000 and 6000, and the next tick goes on from 6000.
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
    for (QTcpSocket *socket : std::as_const(_streams)) {
        send(socket, bytesPerSecond / ticksPerSecond);
    }
}
