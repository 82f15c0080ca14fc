#include "integrations/presenceclient.h"

#include <dlfcn.h>

#include <string>

PresenceClient::PresenceClient(QByteArray applicationId, void *library)
    : _applicationId(std::move(applicationId))
    , _library(library)
{
}

template<typename Function>
Function PresenceClient::entryPoint(Function &cached, const char *name)
{
    if (cached == nullptr) {
        dlerror();
        void *symbol = dlsym(_library, name);
        if (symbol == nullptr) {
            const char *reason = dlerror();
            throw PresenceLibraryError(reason ? reason : std::string(name) + ": not found");
        }
        cached = reinterpret_cast<Function>(symbol);
    }
    return cached;
}

void PresenceClient::start()
{
    DiscordEventHandlers noHandlers{};
    entryPoint(_initialize, "Discord_Initialize")(_applicationId.constData(), &noHandlers, 1, "");
}

void PresenceClient::update(const DiscordRichPresence &presence)
{
    entryPoint(_updatePresence, "Discord_UpdatePresence")(&presence);
}
