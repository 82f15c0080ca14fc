#include "integrations/discordhandler.h"

#include "integrations/presenceclient.h"
#include "platform/logging.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <dlfcn.h>

DiscordHandler::DiscordHandler(QString applicationId, QString libraryFolder)
    : _startTime(QDateTime::currentMSecsSinceEpoch())
    , _applicationId(std::move(applicationId))
    , _libraryFolder(std::move(libraryFolder))
{
}

DiscordHandler::~DiscordHandler() = default;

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
    if (!client->start()) {
        qCWarning(lcPresence) << "Cannot start the presence:" << client->lookupError();
        return false;
    }
    _rpc = std::move(client);
    _updateMissing = false;
    return true;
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
