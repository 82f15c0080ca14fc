#pragma once

#include "traffic.h"

#include <QAbstractHttpServer>

class Pictures;
class Programme;
class RequestLog;
class StreamBroadcaster;

// The station's web server: status, song requests, pictures, a home page and the stream, and
// with control enabled the endpoints through which tests set the status and read the requests
// and the traffic.
class StationServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    StationServer(Programme &programme, Pictures &pictures, StreamBroadcaster &stream, RequestLog &requests,
                  bool control, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void answerStatus(const QHttpServerRequest &request, QTcpSocket *socket);
    void answerSongRequest(const QHttpServerRequest &request, QTcpSocket *socket);
    void answerPicture(const QHttpServerRequest &request, QTcpSocket *socket, const QString &fileName);
    void answerHomePage(const QHttpServerRequest &request, QTcpSocket *socket);
    bool handleControl(const QHttpServerRequest &request, QTcpSocket *socket);

    Programme &_programme;
    Pictures &_pictures;
    StreamBroadcaster &_stream;
    RequestLog &_requests;
    bool _control;
    Traffic _traffic;
    QString _lastPicture;
};
