#pragma once

#include <QObject>
#include <QString>

#include <memory>

class PresenceClient;
struct DiscordUser;

// Publishes the station's title and moderator as the listener's Discord rich presence, with a
// running time counted from the handler's creation (the program's start).
class DiscordHandler final : public QObject {
    Q_OBJECT
    Q_PROPERTY(Connection connection READ connection NOTIFY connectionChanged)

public:
    static constexpr const char *libraryFileName = "libdiscord-rpc.so";

    // The started client's connection, as the presence library last told it.
    enum class Connection {
        NotStarted,
        // Started, or lost and tried again; nothing heard yet.
        Connecting,
        Connected,
        // The last attempt found no Discord of this user's running.
        NotRunning,
        // Discord refused the connection, or never said it was ready.
        Refused,
    };
    Q_ENUM(Connection)

    // libraryFolder holds the presence library; empty means the running executable's folder.
    explicit DiscordHandler(QString applicationId, QString libraryFolder = {});
    ~DiscordHandler() override;
    DiscordHandler(const DiscordHandler &) = delete;
    DiscordHandler &operator=(const DiscordHandler &) = delete;

    // Loads the library (again) and starts a new presence client, replacing the previous one.
    // False, with a warning under varnel.presence, when the library cannot be loaded or lacks
    // Discord_Initialize: the handler stays as it was.
    bool initDiscordHandler();
    // Publishes the station's title and moderator; does nothing until a client was started.
    // A library without Discord_UpdatePresence is warned about once per client, then passed over.
    void updatePresence(const QString &title, const QString &moderator);

    // True once a client was started; says nothing about whether Discord runs.
    bool isStarted() const { return _rpc != nullptr; }
    Connection connection() const { return _connection; }
    // Wall-clock milliseconds since the Unix epoch at creation.
    qint64 startTime() const { return _startTime; }

signals:
    void connectionChanged(DiscordHandler::Connection connection);

private:
    // The library's event handlers: plain functions, which tell the handler whose client is the
    // library's current one.
    static void ready(const DiscordUser *user);
    static void disconnected(int errorCode, const char *message);
    static void errored(int errorCode, const char *message);
    static inline DiscordHandler *_current = nullptr;

    void setConnection(Connection connection);

    std::unique_ptr<PresenceClient> _rpc;
    Connection _connection = Connection::NotStarted;
    const qint64 _startTime;
    // The started client's library lacks the update: said once, not on every status change.
    bool _updateMissing = false;
    const QString _applicationId;
    const QString _libraryFolder;
};
