/*
 * Speaks just enough HTTP/1.1 over QTcpSocket for a test to play the server. Bytes gather per
 * connection until a request is whole; it is then recorded and announced, and the handler picks
 * the answer. All of it hangs on socket and timer signals, so nothing arrives or leaves until the
 * test lets the event loop turn. The per-socket buffers double as the list of open connections.
 */
#include "testhttpserver.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
{
    // Set before a connection can arrive, as onReadyRead calls the handler without looking whether
    // there is one.
    respondWith(CannedResponse{});
    connect(&_server, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
}

// The sockets die with _server, after the other members; they must not report back into them.
TestHttpServer::~TestHttpServer()
{
    for (QTcpSocket *socket : _server.findChildren<QTcpSocket *>()) {
        socket->disconnect(this);
    }
}

bool TestHttpServer::listen(quint16 port)
{
    return _server.listen(QHostAddress::LocalHost, port);
}

void TestHttpServer::close()
{
    _server.close();
    // keys() is a copy, and has to be: abort() emits disconnected at once, and the slot from
    // onNewConnection takes the socket out of _buffers during this loop.
    for (QTcpSocket *socket : _buffers.keys()) {
        socket->abort();
    }
}

quint16 TestHttpServer::port() const
{
    return _server.serverPort();
}

QUrl TestHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void TestHttpServer::respondWith(const CannedResponse &response)
{
    _handler = [response](const RecordedRequest &) { return response; };
}

void TestHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        _buffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            _buffers.remove(socket);
            // Not a plain delete, since the socket is still emitting the signal that led here.
            socket->deleteLater();
        });
    }
}

void TestHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // The rest of the head is still on its way; the buffer keeps this part for the next readyRead.
    if (headerEnd < 0) {
        return;
    }
    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) {
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
    }
    const qsizetype bodyLength = request.headers.value("content-length", "0").toLongLong();
    // The 4 is the blank line's "\r\n\r\n": with headerEnd at 60 and a body of 10, the request is
    // whole at 74 bytes.
    if (buffer.size() < headerEnd + 4 + bodyLength) {
        return;
    }
    request.body = buffer.mid(headerEnd + 4, bodyLength);
    buffer.clear();

    _requests.append(request);
    emit requestReceived(request);
    const CannedResponse response = _handler(request);
    if (response.neverAnswer) {
        return;
    }
    if (response.delay.count() > 0) {
        // The client may hang up during the delay, and the socket is deleted then; the guard turns
        // null and the path is not counted as answered.
        QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(response.delay, this, [this, guarded, response, path = request.path] {
            if (guarded) {
                _answeredPaths.append(path);
                answer(guarded, response);
            }
        });
    } else {
        _answeredPaths.append(request.path);
        answer(socket, response);
    }
}

void TestHttpServer::answer(QTcpSocket *socket, const CannedResponse &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
    if (!response.contentType.isEmpty()) {
        head += "Content-Type: " + response.contentType + "\r\n";
    }
    if (!response.contentEncoding.isEmpty()) {
        head += "Content-Encoding: " + response.contentEncoding + "\r\n";
    }
    const qint64 length = response.announcedLength >= 0 ? response.announcedLength : response.body.size();
    if (!response.omitContentLength) {
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    socket->write(head + response.body);
    if (response.trickleInterval.count() > 0) {
        // A child of the socket, so the bytes stop when the connection goes.
        auto *trickle = new QTimer(socket);
        connect(trickle, &QTimer::timeout, socket, [socket] { socket->write("."); });
        trickle->start(response.trickleInterval);
        return;
    }
    // Without a length, closing marks the body's end. With 100 announced and 40 sent the
    // connection stays open.
    if (response.omitContentLength || length <= response.body.size()) {
        socket->disconnectFromHost();
    }
}
