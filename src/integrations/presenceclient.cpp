/*
 * Calls the presence library through function pointers looked up at run time, so the program has
 * no link-time dependency on it. start and update both go through entryPoint and return false when
 * it yields null.
 */
#include "integrations/presenceclient.h"

#include <dlfcn.h>

PresenceClient::PresenceClient(QByteArray applicationId, void *library)
    : _applicationId(std::move(applicationId))
    , _library(library)
{
}

template<typename Function>
Function PresenceClient::entryPoint(Function &cached, const char *name)
{
    if (cached == nullptr) {
        // Clears any older error, so the dlerror below tells of this lookup alone.
        dlerror();
        void *symbol = dlsym(_library, name);
        if (symbol == nullptr) {
            const char *reason = dlerror();
            _lookupError =
                reason ? QString::fromLocal8Bit(reason) : QLatin1String(name) + QStringLiteral(": not found");
            return nullptr;
        }
        // Only a found symbol is cached; a failed lookup is tried again on the next call.
        cached = reinterpret_cast<Function>(symbol);
    }
    return cached;
}

bool PresenceClient::start(DiscordEventHandlers handlers)
{
    const InitializeFunction initialize = entryPoint(_initialize, "Discord_Initialize");
    if (initialize == nullptr) {
        return false;
    }
    initialize(_applicationId.constData(), &handlers, 1, "");
    return true;
}

bool PresenceClient::update(const DiscordRichPresence &presence)
{
    const UpdatePresenceFunction updatePresence = entryPoint(_updatePresence, "Discord_UpdatePresence");
    if (updatePresence == nullptr) {
        return false;
    }
    updatePresence(&presence);
    return true;
}
