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
    // Throws PresenceLibraryError when the library cannot be loaded (nothing changes then) or
    // lacks Discord_Initialize (the new client is kept, the handler stays as connected as it was).
    void initDiscordHandler();
    // Publishes the station's title and moderator; does nothing until a client was started.
    // Throws PresenceLibraryError when the library lacks Discord_UpdatePresence.
    void updatePresence(const QString &title, const QString &moderator);

    // True once a client was started; says nothing about whether Discord runs.
    bool connected() const { return _connected; }
    // Wall-clock milliseconds since the Unix epoch at creation.
    qint64 startTime() const { return _startTime; }

private:
    std::unique_ptr<PresenceClient> _rpc;
    const qint64 _startTime;
    bool _connected = false;
    const QString _applicationId;
    const QString _libraryFolder;
};
