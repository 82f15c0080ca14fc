/*
 * Cuts the bytes of local-socket clients into frames, records each one and writes the scripted
 * answer. Data runs from accept to read, which gathers bytes per socket until a frame is whole,
 * and on to respond. The lists of handshakes and activity commands are filtered afresh from that
 * one record at each call. The record and the connection count outlive close, so a server that
 * listens again goes on from them.
 */
#include "fakediscordserver.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <QtEndian>

QJsonObject FakeDiscordServer::Frame::json() const
{
    // A payload that is no JSON object gives an empty object, whose "cmd" then matches nothing.
    return QJsonDocument::fromJson(payload).object();
}

QByteArray FakeDiscordServer::frame(quint32 opcode, const QByteArray &payload)
{
    // The header is little-endian on any host: opcode in bytes 0 to 3, payload size without the
    // header in bytes 4 to 7. Opcode 1 with the payload {} starts 01 00 00 00 02 00 00 00.
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint32>(opcode, bytes.data());
    qToLittleEndian<quint32>(quint32(payload.size()), bytes.data() + 4);
    return bytes + payload;
}

QByteArray FakeDiscordServer::readyMessage()
{
    return "{\"cmd\":\"DISPATCH\",\"data\":{\"v\":1,\"config\":{\"cdn_host\":\"cdn.test\",\"api_endpoint\":\"//"
           "api.test\","
           "\"environment\":\"production\"},\"user\":{\"id\":\"4242\",\"username\":\"H\xc3\xb6rer\",\"discriminator\":"
           "\"0\","
           "\"avatar\":\"abc\"}},\"evt\":\"READY\",\"nonce\":null}";
}

FakeDiscordServer::FakeDiscordServer(QObject *parent)
    : QObject(parent)
{
    connect(&_server, &QLocalServer::newConnection, this, &FakeDiscordServer::accept);
}

bool FakeDiscordServer::listen(const QString &socketPath)
{
    // A socket file left behind by a crashed run would otherwise make listen fail.
    QLocalServer::removeServer(socketPath);
    return _server.listen(socketPath);
}

FakeDiscordServer::~FakeDiscordServer()
{
    close();
}

void FakeDiscordServer::close()
{
    _server.close();
    for (const QPointer<QLocalSocket> &socket : std::as_const(_connections)) {
        if (socket) {
            // Cut before abort, which emits disconnected and would run the handler from accept in
            // the middle of this loop.
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
        }
    }
    _connections.clear();
    _buffers.clear();
}

void FakeDiscordServer::sendRaw(const QByteArray &bytes)
{
    // Only the newest entry is tried: once its socket is deleted the bytes are dropped, even if an
    // older client is still connected.
    if (!_connections.isEmpty() && _connections.last()) {
        _connections.last()->write(bytes);
        _connections.last()->flush();
    }
}

void FakeDiscordServer::setReading(bool reading)
{
    _reading = reading;
    for (const QPointer<QLocalSocket> &socket : std::as_const(_connections)) {
        if (socket) {
            // A full read buffer makes the socket leave the rest in the kernel.
            socket->setReadBufferSize(reading ? 0 : 1);
            // Bytes already waiting in the socket bring no new readyRead of their own, so they are
            // fetched here.
            if (reading && socket->bytesAvailable() > 0) {
                read(socket);
            }
        }
    }
}

int FakeDiscordServer::openConnections() const
{
    int open = 0;
    for (const QPointer<QLocalSocket> &socket : _connections) {
        // A closed socket stays in the list, and its pointer turns null only on deletion, hence
        // the check of the state too.
        if (socket && socket->state() == QLocalSocket::ConnectedState) {
            ++open;
        }
    }
    return open;
}

QList<FakeDiscordServer::Frame> FakeDiscordServer::framesWithOpcode(quint32 opcode) const
{
    QList<Frame> matching;
    for (const Frame &received : _frames) {
        if (received.opcode == opcode) {
            matching.append(received);
        }
    }
    return matching;
}

QList<QJsonObject> FakeDiscordServer::handshakes() const
{
    QList<QJsonObject> result;
    for (const Frame &received : framesWithOpcode(0)) {
        result.append(received.json());
    }
    return result;
}

QList<QJsonObject> FakeDiscordServer::activityCommands() const
{
    QList<QJsonObject> result;
    for (const Frame &received : framesWithOpcode(1)) {
        const QJsonObject message = received.json();
        if (message.value(QStringLiteral("cmd")).toString() == QLatin1String("SET_ACTIVITY")) {
            result.append(message);
        }
    }
    return result;
}

void FakeDiscordServer::accept()
{
    while (QLocalSocket *socket = _server.nextPendingConnection()) {
        _connections.append(socket);
        _numbers.insert(socket, ++_connectionCount);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected have had their signal already.
        if (socket->bytesAvailable() > 0) {
            read(socket);
        }
    }
}

void FakeDiscordServer::read(QLocalSocket *socket)
{
    if (!_reading) {
        return;
    }
    QByteArray &buffer = _buffers[socket];
    buffer.append(socket->readAll());
    // One read may bring several frames or part of one. With 30 bytes waiting and a length of 12,
    // the first 20 go as a frame; the other 10 hold a header but stay until their payload is
    // complete.
    while (buffer.size() >= 8) {
        const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
        if (buffer.size() < 8 + qsizetype(length)) {
            break;
        }
        const Frame received{qFromLittleEndian<quint32>(buffer.constData()), buffer.mid(8, length),
                             _numbers.value(socket)};
        buffer.remove(0, 8 + length);
        // Recorded before the answer and the signal, so a slot on frameReceived finds the frame in
        // the lists.
        _frames.append(received);
        respond(socket, received);
        emit frameReceived();
    }
}

void FakeDiscordServer::respond(QLocalSocket *socket, const Frame &received)
{
    if (received.opcode == 0 && _answersHandshake) {
        socket->write(frame(1, readyMessage()));
        if (_hangsUpAfterReady) {
            socket->flush();
            socket->disconnectFromServer();
        }
    } else if (received.opcode == 1) {
        // Other commands stay unanswered, though read has recorded them.
        const QJsonObject command = received.json();
        if (command.value(QStringLiteral("cmd")).toString() == QLatin1String("SET_ACTIVITY")) {
            // The nonce goes back unchanged, which lets the client match the answer to its
            // command.
            const QJsonObject answer{
                {QStringLiteral("cmd"), QStringLiteral("SET_ACTIVITY")},
                {QStringLiteral("data"),
                 command.value(QStringLiteral("args")).toObject().value(QStringLiteral("activity"))},
                {QStringLiteral("evt"), QJsonValue::Null},
                {QStringLiteral("nonce"), command.value(QStringLiteral("nonce"))}};
            socket->write(frame(1, QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        }
    }
}
