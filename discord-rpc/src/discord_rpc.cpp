#include "discord_rpc.h"

#include "activity.h"
#include "ipcclient.h"
#include "socketlocator.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// The one client of this process; owned by the application object, so it goes with it.
QPointer<discordrpc::IpcClient> currentClient;
} // namespace

extern "C" DISCORD_EXPORT void Discord_Initialize(const char *applicationId, DiscordEventHandlers *handlers,
                                                  int /*autoRegister*/, const char * /*optionalSteamId*/)
{
    if (currentClient) {
        // Retired at once, deleted later: this call may come from inside one of its handlers.
        currentClient->retire();
        currentClient->deleteLater();
    }
    QCoreApplication *application = QCoreApplication::instance();
    if (application == nullptr || applicationId == nullptr || *applicationId == '\0') {
        return;
    }
    const DiscordEventHandlers copied = handlers ? *handlers : DiscordEventHandlers{};
    currentClient = new discordrpc::IpcClient(QString::fromUtf8(applicationId), copied,
                                              discordrpc::candidateSocketPaths(), application);
    currentClient->start();
}

extern "C" DISCORD_EXPORT void Discord_UpdatePresence(const DiscordRichPresence *presence)
{
    if (!currentClient) {
        return;
    }
    currentClient->setActivity(presence ? std::optional(discordrpc::activityFromPresence(*presence)) : std::nullopt);
}
