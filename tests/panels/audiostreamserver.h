#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

class QTcpSocket;

// An endless audio stream over HTTP on 127.0.0.1, like a radio station's: every GET is answered
// with the same 64 kbit/s MP3 data over and over until the client hangs up, a short burst first
// and then at the pace of playback, so a client never holds more than a few seconds of it.
class AudioStreamServer final : public QObject {
    Q_OBJECT

public:
    explicit AudioStreamServer(QByteArray mp3, QObject *parent = nullptr);
    ~AudioStreamServer() override;

    bool listen();
    QUrl url() const;
    // Requests received so far; each (re)load of the stream is one.
    int requestCount() const { return _requestCount; }
    // Connections still open, held or streaming.
    int openConnections() const { return _held.size() + _streams.size(); }
    // While held, requests are accepted but not answered: a load that stays under way.
    void holdAnswers(bool hold);

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void startStreaming(QTcpSocket *socket);
    void send(QTcpSocket *socket, qint64 bytes);
    void onTick();

    QTcpServer _server;
    QByteArray _mp3;
    int _requestCount = 0;
    bool _hold = false;
    QList<QTcpSocket *> _held;
    QList<QTcpSocket *> _streams;
    QHash<QTcpSocket *, qint64> _offsets;
    QTimer _pace;
};
