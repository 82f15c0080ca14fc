#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QPointer>

class QLocalSocket;

// Stands in for a running Discord on one IPC socket: it answers a handshake with READY (unless
// told not to), answers SET_ACTIVITY like Discord, and records every frame a client sends.
class FakeDiscordServer : public QObject {
    Q_OBJECT

public:
    struct Frame {
        quint32 opcode = 0;
        QByteArray payload;
        int connection = 0; // 1 for the first connection accepted, and so on
        QJsonObject json() const;
    };

    static QByteArray frame(quint32 opcode, const QByteArray &payload);
    static QByteArray readyMessage();

    explicit FakeDiscordServer(QObject *parent = nullptr);
    ~FakeDiscordServer() override;

    bool listen(const QString &socketPath);
    // Stops listening and drops every connection, as a quitting Discord does.
    void close();
    void setAnswersHandshake(bool answers) { _answersHandshake = answers; }
    // Hangs up right after each READY, like a Discord that is shutting down.
    void setHangsUpAfterReady(bool hangsUp) { _hangsUpAfterReady = hangsUp; }
    // While off, nothing more is read from the open connections, so a client's writes pile up.
    void setReading(bool reading);

    // Writes to the newest connection.
    void sendRaw(const QByteArray &bytes);
    void send(quint32 opcode, const QByteArray &payload) { sendRaw(frame(opcode, payload)); }
    void sendReady() { send(1, readyMessage()); }

    int connectionCount() const { return _connectionCount; }
    int openConnections() const;
    QList<Frame> frames() const { return _frames; }
    QList<Frame> framesWithOpcode(quint32 opcode) const;
    QList<QJsonObject> handshakes() const;
    // The SET_ACTIVITY commands received, whole.
    QList<QJsonObject> activityCommands() const;

signals:
    void frameReceived();

private:
    void accept();
    void read(QLocalSocket *socket);
    void respond(QLocalSocket *socket, const Frame &frame);

    QLocalServer _server;
    QList<QPointer<QLocalSocket>> _connections;
    QHash<QLocalSocket *, QByteArray> _buffers;
    QHash<QLocalSocket *, int> _numbers;
    QList<Frame> _frames;
    int _connectionCount = 0;
    bool _answersHandshake = true;
    bool _hangsUpAfterReady = false;
    bool _reading = true;
};
