#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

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
    // When each request that asked for the stream from its start arrived, in ms since the
    // server was made. GStreamer's own retries, which ask for a byte range, are left out.
    QList<qint64> freshRequestTimes() const { return _freshRequestTimes; }
    qint64 now() const { return _clock.elapsed(); }
    // Connections still open, held or streaming.
    int openConnections() const { return _held.size() + _streams.size() + _silent.size(); }
    // While held, requests are accepted but not answered: a load that stays under way.
    void holdAnswers(bool hold);
    // The first stream to run for the given time breaks off, once: its connection is closed,
    // reset, or it falls silent while the connection stays open.
    enum class Breakoff { Close, Reset, FallSilent };
    Q_ENUM(Breakoff)
    void breakOffAfter(std::chrono::milliseconds after, Breakoff how);
    // While down, every stream is cut off and every request answered with 503.
    void setDown(bool down);
    // While refusing, nothing listens on the port, so every connection is refused; false when
    // the port cannot be taken again.
    bool refuseConnections(bool refuse);
    // The moment the last stream was broken off or cut by going down, in ms like now().
    qint64 lastBreakoffTime() const { return _lastBreakoff; }

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void startStreaming(QTcpSocket *socket);
    void send(QTcpSocket *socket, qint64 bytes);
    void onTick();
    void breakOff(QTcpSocket *socket, Breakoff how);

    QTcpServer _server;
    quint16 _port = 0;
    QElapsedTimer _clock;
    QList<qint64> _freshRequestTimes;
    std::optional<std::chrono::milliseconds> _breakoffAfter;
    Breakoff _breakoffHow = Breakoff::Close;
    bool _down = false;
    qint64 _lastBreakoff = -1;
    QHash<QTcpSocket *, qint64> _startTimes;
    QList<QTcpSocket *> _silent;
    QByteArray _mp3;
    int _requestCount = 0;
    bool _hold = false;
    QList<QTcpSocket *> _held;
    QList<QTcpSocket *> _streams;
    QHash<QTcpSocket *, qint64> _offsets;
    QTimer _pace;
};
