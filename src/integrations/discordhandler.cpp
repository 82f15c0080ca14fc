#include "integrations/discordhandler.h"

#include "core/logging.h"
#include "integrations/presenceclient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <dlfcn.h>

#include <utility>

DiscordHandler::DiscordHandler(QString applicationId, QString libraryFolder)
    : _startTime(QDateTime::currentMSecsSinceEpoch())
    , _applicationId(std::move(applicationId))
    , _libraryFolder(std::move(libraryFolder))
{
}

DiscordHandler::~DiscordHandler()
{
    // The library's client outlives this handler; its news go nowhere from now on.
    if (_current == this) {
        _current = nullptr;
    }
}

bool DiscordHandler::initDiscordHandler()
{
    const QString folder = _libraryFolder.isEmpty() ? QCoreApplication::applicationDirPath() : _libraryFolder;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(libraryFileName));
    // Never closed: the presence and the library's connection live until the process ends.
    void *library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *reason = dlerror();
        qCWarning(lcPresence) << "Cannot load the presence library:" << (reason ? reason : path.constData());
        return false;
    }
    auto client = std::make_unique<PresenceClient>(_applicationId.toUtf8(), library);
    DiscordEventHandlers handlers{};
    handlers.ready = &DiscordHandler::ready;
    handlers.disconnected = &DiscordHandler::disconnected;
    handlers.errored = &DiscordHandler::errored;
    // Set before the start: the new client reports on the event loop, never during the call.
    DiscordHandler *const before = std::exchange(_current, this);
    if (!client->start(handlers)) {
        _current = before;
        qCWarning(lcPresence) << "Cannot start the presence:" << client->lookupError();
        return false;
    }
    _rpc = std::move(client);
    _updateMissing = false;
    setConnection(Connection::Connecting);
    return true;
}

void DiscordHandler::ready(const DiscordUser *)
{
    if (_current) {
        _current->setConnection(Connection::Connected);
    }
}

void DiscordHandler::disconnected(int, const char *)
{
    if (_current) {
        _current->setConnection(Connection::Connecting);
    }
}

void DiscordHandler::errored(int errorCode, const char *message)
{
    // An error answer to a command leaves a ready connection as it is.
    if (!_current || _current->_connection == Connection::Connected) {
        return;
    }
    qCDebug(lcPresence) << "No connection to Discord:" << errorCode << message;
    _current->setConnection(errorCode == DISCORD_NOT_RUNNING ? Connection::NotRunning : Connection::Refused);
}

void DiscordHandler::setConnection(Connection connection)
{
    if (connection == _connection) {
        return;
    }
    _connection = connection;
    emit connectionChanged(connection);
}

void DiscordHandler::updatePresence(const QString &title, const QString &moderator)
{
    if (!_rpc || _updateMissing) {
        return;
    }
    const QByteArray state = title.toUtf8();
    const QByteArray details = moderator.toUtf8();

    // Zero-filled: no end time, no party, not an instance.
    DiscordRichPresence presence{};
    presence.state = state.constData();
    presence.details = details.constData();
    // Milliseconds on purpose: Discord reads either unit, and every publication sends the same
    // value, so the running time counts from the program's start across reconnections.
    presence.startTimestamp = _startTime;
    presence.largeImageKey = "assets/discord_icon.png";
    presence.largeImageText = "VARNEL-RADIO Icon";
    presence.smallImageKey = "";
    presence.smallImageText = "";
    presence.matchSecret = "";
    presence.joinSecret = "";
    presence.spectateSecret = "";
    if (!_rpc->update(presence)) {
        _updateMissing = true;
        qCWarning(lcPresence) << "The presence is not published:" << _rpc->lookupError();
    }
}
