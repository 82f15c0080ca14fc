#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpSocket;

struct RecordedRequest {
    QByteArray method;
    QByteArray path; // with the query, as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

struct CannedResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool neverAnswer = false; // keeps the connection open without a byte of answer
    // Content-Length to announce instead of the body's size; the connection stays open while
    // the body falls short of it. Below zero: the body's size, or none at all when the body
    // runs until the connection closes.
    qint64 announcedLength = -1;
    bool omitContentLength = false;
    // After the body, one more byte every interval, without end: an answer that never finishes
    // but is never idle either.
    std::chrono::milliseconds trickleInterval{0};
    // Sent as Content-Encoding when set; the body must be encoded so already.
    QByteArray contentEncoding{};
};

// A real HTTP/1.1 server on 127.0.0.1 that runs in the test's own event loop, records every
// request and answers from a handler. Each answer closes its connection.
class TestHttpServer final : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<CannedResponse(const RecordedRequest &)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Listens on a free port of 127.0.0.1 (or the given one); false when that fails.
    bool listen(quint16 port = 0);
    void close();
    quint16 port() const;
    QUrl url(const QString &path = {}) const;

    void setHandler(Handler handler) { _handler = std::move(handler); }
    // Answers every request with the same response.
    void respondWith(const CannedResponse &response);

    const QList<RecordedRequest> &requests() const { return _requests; }
    void clearRequests() { _requests.clear(); }
    // The paths of the requests answered so far, in the order the answers went out: a delayed
    // answer counts once it is sent, one the client hung up on before never.
    const QList<QByteArray> &answeredPaths() const { return _answeredPaths; }
    // Connections that the client has not closed yet.
    qsizetype openConnections() const { return _buffers.size(); }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const CannedResponse &response);

    QTcpServer _server;
    Handler _handler;
    QList<RecordedRequest> _requests;
    QList<QByteArray> _answeredPaths;
    QHash<QTcpSocket *, QByteArray> _buffers;
};
