#pragma once

#include "discord_rpc.h"
#include "ipcframe.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <optional>

class QLocalSocket;

namespace discordrpc {

// One application's connection to Discord, kept up on the event loop it was created on: it
// finds the socket, shakes hands, waits for READY, sends the newest presence, answers pings and,
// whenever the connection is lost or refused, tries again after a growing pause.
class IpcClient final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds firstRetryDelay{1000};
    static constexpr std::chrono::milliseconds maxRetryDelay{60000};
    // Only a connection that stayed up this long counts as working again: a Discord that says
    // READY and hangs up at once must not make the client reconnect every second.
    static constexpr std::chrono::milliseconds stableConnectionTime{60000};
    // A Discord that takes the handshake but never says READY would hold the presence back for
    // good: the connection is dropped and tried again with the growing pause.
    static constexpr std::chrono::milliseconds readyTimeout{10000};
    // What may wait in the socket for a peer that does not read before the connection counts
    // as lost; the newest presence is sent again on the next one.
    static constexpr qint64 maxPendingBytes = 1 << 20;

    IpcClient(QString applicationId, const DiscordEventHandlers &handlers, QStringList socketPaths, QObject *parent);
    ~IpcClient() override;

    // The first connection attempt follows on the next turn of the event loop.
    void start();
    // The newest presence, or none to clear it. Sent at once when ready, else after READY.
    void setActivity(std::optional<QJsonObject> activity);
    // Closes the connection and stops all further work and handler calls, for good.
    void retire();

private:
    enum class State { Idle, Connecting, Handshaking, Ready, Retired };

    void attemptConnection();
    void connectNextCandidate();
    void waitForConnection(QLocalSocket *socket);
    void adopt(QLocalSocket *socket);
    void onReadyRead();
    void handleFrame(const IpcFrame &frame);
    void handleMessage(const QJsonObject &message);
    void handleClose(const QByteArray &payload);
    // Drops the connection, tells the handlers and schedules the next attempt.
    void connectionFailed(int code, const QString &message);
    void closeSocket();
    void scheduleRetry();
    void sendActivity();
    void send(Opcode opcode, const QByteArray &payload);

    QString _applicationId;
    DiscordEventHandlers _handlers;
    QStringList _socketPaths;
    qsizetype _nextCandidate = 0;
    QLocalSocket *_socket = nullptr;
    FrameReader _reader;
    State _state = State::Idle;
    QTimer _retryTimer;
    QTimer _stableTimer;
    // Runs from the handshake until READY.
    QTimer _readyTimer;
    std::chrono::milliseconds _retryDelay = firstRetryDelay;
    std::optional<QJsonObject> _activity;
    quint64 _nonce = 0;
};

} // namespace discordrpc
