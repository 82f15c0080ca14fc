/*
 * Runs the connection to Discord as a state machine on the event loop. A timer starts an attempt,
 * which walks the candidate paths until a socket connects to a peer of the same user; that socket
 * is adopted, the handshake goes out, and incoming bytes pass through the frame reader to the
 * message handling. READY releases the stored presence. Failures of an adopted connection meet in
 * connectionFailed, which closes the socket, schedules the next attempt and only then calls a
 * handler, since a handler may retire this client.
 */
#include "ipcclient.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>

#include <algorithm>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

namespace discordrpc {

namespace {
// The sockets may live in /tmp, where anyone can create one: talk only to a peer that runs as
// the same user as this process, as Discord does.
bool peerIsSameUser(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // The kernel supplies these credentials, not the peer. A failed query counts as a different
    // user.
    return getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
        && credentials.uid == geteuid();
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

IpcClient::IpcClient(QString applicationId, const DiscordEventHandlers &handlers, QStringList socketPaths,
                     QObject *parent)
    : QObject(parent)
    , _applicationId(std::move(applicationId))
    , _handlers(handlers)
    , _socketPaths(std::move(socketPaths))
{
    _retryTimer.setSingleShot(true);
    connect(&_retryTimer, &QTimer::timeout, this, &IpcClient::attemptConnection);
    _stableTimer.setSingleShot(true);
    _stableTimer.setInterval(stableConnectionTime);
    connect(&_stableTimer, &QTimer::timeout, this, [this] { _retryDelay = firstRetryDelay; });
    _readyTimer.setSingleShot(true);
    // A coarse timer may fire about 5% early, here after 9.5 s, which would cut the promised 10 s
    // short.
    _readyTimer.setTimerType(Qt::PreciseTimer);
    _readyTimer.setInterval(readyTimeout);
    connect(&_readyTimer, &QTimer::timeout, this,
            [this] { connectionFailed(DISCORD_CONNECTION_LOST, QStringLiteral("No READY from Discord")); });
}

IpcClient::~IpcClient()
{
    retire();
}

void IpcClient::start()
{
    // Going through the retry timer keeps handlers from running inside the caller's call, and lets
    // retire() cancel the first attempt like any later one.
    _retryTimer.start(0);
}

void IpcClient::setActivity(std::optional<QJsonObject> activity)
{
    if (_state == State::Retired) {
        return;
    }
    // Only the newest value is kept: three updates while connecting lead to one send after READY.
    // In the Ready state an empty value is sent too, as that is what clears the presence.
    _activity = std::move(activity);
    if (_state == State::Ready) {
        sendActivity();
    }
}

void IpcClient::retire()
{
    // Set before closeSocket, which would otherwise put the state back to Idle.
    _state = State::Retired;
    _retryTimer.stop();
    closeSocket();
}

void IpcClient::attemptConnection()
{
    if (_state != State::Idle) {
        return;
    }
    _state = State::Connecting;
    _nextCandidate = 0;
    connectNextCandidate();
}

void IpcClient::connectNextCandidate()
{
    while (_nextCandidate < _socketPaths.size()) {
        // The index moves on before the attempt, so when a pending connection fails later, the
        // next call resumes with the path after it.
        const QString path = _socketPaths.at(_nextCandidate++);
        // Only paths that exist are tried, so a cycle without Discord costs a few stat calls.
        if (!QFileInfo::exists(path)) {
            continue;
        }
        auto *socket = new QLocalSocket(this);
        // A local socket usually connects or fails within this call.
        socket->connectToServer(path);
        switch (socket->state()) {
        case QLocalSocket::ConnectedState:
            if (peerIsSameUser(*socket)) {
                adopt(socket);
                return;
            }
            break;
        case QLocalSocket::ConnectingState:
            waitForConnection(socket);
            return;
        default:
            break;
        }
        // Deleting directly is fine here: nothing is connected to this socket's signals yet, so no
        // signal of it is being handled.
        delete socket;
    }
    scheduleRetry();
    // Last: the handler may start another client and retire this one.
    if (_handlers.errored) {
        _handlers.errored(DISCORD_NOT_RUNNING, "No Discord to connect to");
    }
}

void IpcClient::waitForConnection(QLocalSocket *socket)
{
    // Stored although not yet connected, so that retire() can close a pending attempt as well.
    _socket = socket;
    connect(socket, &QLocalSocket::connected, this, [this, socket] {
        // Drops both handlers of the waiting phase. Otherwise a later error on an adopted socket
        // would also start the search for another candidate.
        socket->disconnect(this);
        _socket = nullptr;
        if (peerIsSameUser(*socket)) {
            adopt(socket);
        } else {
            socket->abort();
            socket->deleteLater();
            connectNextCandidate();
        }
    });
    connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
        socket->disconnect(this);
        socket->deleteLater();
        _socket = nullptr;
        connectNextCandidate();
    });
}

void IpcClient::adopt(QLocalSocket *socket)
{
    _socket = socket;
    // A partial frame left over from the previous connection would put the new stream out of step.
    _reader = FrameReader();
    _state = State::Handshaking;
    connect(socket, &QLocalSocket::readyRead, this, &IpcClient::onReadyRead);
    // A lost connection may raise both this signal and errorOccurred. The first one to arrive
    // disconnects the socket from this client, so the loss is reported once.
    connect(socket, &QLocalSocket::disconnected, this,
            [this] { connectionFailed(DISCORD_CONNECTION_LOST, QStringLiteral("Connection closed")); });
    connect(socket, &QLocalSocket::errorOccurred, this,
            [this] { connectionFailed(DISCORD_CONNECTION_LOST, QStringLiteral("Connection closed")); });

    const QJsonObject handshake{{QStringLiteral("v"), 1}, {QStringLiteral("client_id"), _applicationId}};
    send(Opcode::Handshake, compact(handshake));
    _readyTimer.start();
    // Frames may have arrived along with the connection.
    if (socket->bytesAvailable() > 0) {
        onReadyRead();
    }
}

void IpcClient::onReadyRead()
{
    QLocalSocket *socket = _socket;
    _reader.append(socket->readAll());
    // Each frame may end this connection (or, through a handler, this client): stop as soon as
    // the socket read from is no longer the current one.
    while (_socket == socket) {
        const std::optional<IpcFrame> frame = _reader.next();
        if (!frame) {
            if (_reader.failed()) {
                connectionFailed(DISCORD_PROTOCOL_ERROR, QStringLiteral("Frame too large"));
            }
            return;
        }
        handleFrame(*frame);
    }
}

void IpcClient::handleFrame(const IpcFrame &frame)
{
    // The received number may match no enumerator; it then passes the switch and ends the
    // connection below, as a Handshake from the peer does.
    switch (static_cast<Opcode>(frame.opcode)) {
    case Opcode::Ping:
        send(Opcode::Pong, frame.payload);
        return;
    case Opcode::Pong:
        return;
    case Opcode::Close:
        handleClose(frame.payload);
        return;
    case Opcode::Frame: {
        const QJsonDocument document = QJsonDocument::fromJson(frame.payload);
        if (!document.isObject()) {
            connectionFailed(DISCORD_PROTOCOL_ERROR, QStringLiteral("Malformed message"));
            return;
        }
        handleMessage(document.object());
        return;
    }
    case Opcode::Handshake:
        break;
    }
    connectionFailed(DISCORD_PROTOCOL_ERROR, QStringLiteral("Unexpected opcode"));
}

void IpcClient::handleMessage(const QJsonObject &message)
{
    // Missing keys and values of another type come out as empty strings or objects, so they need
    // no checks of their own.
    const QString command = message.value(QStringLiteral("cmd")).toString();
    const QString event = message.value(QStringLiteral("evt")).toString();
    const QJsonObject data = message.value(QStringLiteral("data")).toObject();

    if (_state == State::Handshaking) {
        // Commands sent before READY are lost, so nothing else is expected until it comes.
        if (command != QLatin1String("DISPATCH") || event != QLatin1String("READY")) {
            return;
        }
        // Set before the handler runs: setActivity sends only in this state, so an update made
        // inside ready goes out at once, after the stored one.
        _state = State::Ready;
        _readyTimer.stop();
        _stableTimer.start();
        if (_activity) {
            sendActivity();
        }
        if (_handlers.ready) {
            const QJsonObject user = data.value(QStringLiteral("user")).toObject();
            // These arrays must outlive the handler call, because DiscordUser only points into
            // them. A missing or null avatar arrives as an empty text, not as a null pointer.
            const QByteArray id = user.value(QStringLiteral("id")).toString().toUtf8();
            const QByteArray name = user.value(QStringLiteral("username")).toString().toUtf8();
            const QByteArray discriminator = user.value(QStringLiteral("discriminator")).toString().toUtf8();
            const QByteArray avatar = user.value(QStringLiteral("avatar")).toString().toUtf8();
            const DiscordUser readyUser{id.constData(), name.constData(), discriminator.constData(),
                                        avatar.constData()};
            _handlers.ready(&readyUser);
        }
        return;
    }
    // An error answer leaves the connection open and the state at Ready.
    if (event == QLatin1String("ERROR") && _handlers.errored) {
        const QByteArray text = data.value(QStringLiteral("message")).toString().toUtf8();
        _handlers.errored(data.value(QStringLiteral("code")).toInt(), text.constData());
    }
}

void IpcClient::handleClose(const QByteArray &payload)
{
    // An unreadable payload gives an empty object, hence code 0 and an empty message; the
    // connection is dropped all the same.
    const QJsonObject reason = QJsonDocument::fromJson(payload).object();
    connectionFailed(reason.value(QStringLiteral("code")).toInt(), reason.value(QStringLiteral("message")).toString());
}

void IpcClient::connectionFailed(int code, const QString &message)
{
    // Read first, because closeSocket resets the state to Idle.
    const bool wasReady = _state == State::Ready;
    closeSocket();
    scheduleRetry();
    // A connection that never became ready was refused (a wrong application ID, say): that is
    // an error; the loss of a ready one is a disconnection.
    const auto handler = wasReady ? _handlers.disconnected : _handlers.errored;
    if (handler) {
        const QByteArray text = message.toUtf8();
        handler(code, text.constData());
    }
}

void IpcClient::closeSocket()
{
    _stableTimer.stop();
    _readyTimer.stop();
    if (_socket) {
        QLocalSocket *socket = std::exchange(_socket, nullptr);
        // Disconnected before abort(), whose signals would otherwise lead back into
        // connectionFailed.
        socket->disconnect(this);
        socket->abort();
        // This may run inside one of the socket's own signals.
        socket->deleteLater();
    }
    if (_state != State::Retired) {
        _state = State::Idle;
    }
}

void IpcClient::scheduleRetry()
{
    if (_state == State::Retired) {
        return;
    }
    _state = State::Idle;
    // The current delay is used before it doubles: the waits run 1, 2, 4, 8, 16 and 32 s, then
    // stay at 60 s, as 64 is capped. Only a connection that stays ready for stableConnectionTime
    // brings back 1 s.
    _retryTimer.start(_retryDelay);
    _retryDelay = std::min(_retryDelay * 2, maxRetryDelay);
}

void IpcClient::sendActivity()
{
    // Without an activity the command carries the pid alone, which clears the presence.
    QJsonObject arguments{{QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())}};
    if (_activity) {
        arguments.insert(QStringLiteral("activity"), *_activity);
    }
    const QJsonObject command{{QStringLiteral("nonce"), QString::number(++_nonce)},
                              {QStringLiteral("cmd"), QStringLiteral("SET_ACTIVITY")},
                              {QStringLiteral("args"), arguments}};
    send(Opcode::Frame, compact(command));
}

// Needs a current socket. The callers ensure it: adopt has just set one, a ping was read from one,
// and sendActivity runs only in the Ready state.
void IpcClient::send(Opcode opcode, const QByteArray &payload)
{
    // Written in one piece; the socket buffers what the peer has not taken yet.
    _socket->write(encodeFrame(opcode, payload));
    if (_socket->bytesToWrite() > maxPendingBytes) {
        // Dropped on the next turn: this may run inside a handler's call into the library.
        QMetaObject::invokeMethod(
            this,
            [this, socket = _socket] {
                // Several sends above the limit queue several of these calls. The first clears
                // _socket, so the later ones find no match and do nothing.
                if (_socket == socket) {
                    connectionFailed(DISCORD_CONNECTION_LOST, QStringLiteral("Discord does not read"));
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace discordrpc
