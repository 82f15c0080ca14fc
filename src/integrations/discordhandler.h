#pragma once

#include <QString>

#include <memory>

class PresenceClient;

// Publishes the station's title and moderator as the listener's Discord rich presence, with a
// running time counted from the handler's creation (the program's start).
class DiscordHandler {
public:
    static constexpr const char *libraryFileName = "libdiscord-rpc.so";

    // libraryFolder holds the presence library; empty means the running executable's folder.
    explicit DiscordHandler(QString applicationId, QString libraryFolder = {});
    ~DiscordHandler();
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
    // Wall-clock milliseconds since the Unix epoch at creation.
    qint64 startTime() const { return _startTime; }

private:
    std::unique_ptr<PresenceClient> _rpc;
    const qint64 _startTime;
    // The started client's library lacks the update: said once, not on every status change.
    bool _updateMissing = false;
    const QString _applicationId;
    const QString _libraryFolder;
};
