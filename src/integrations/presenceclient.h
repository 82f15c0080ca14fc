#pragma once

#include "discord_rpc.h"

#include <QByteArray>
#include <QString>

// The presence library's client for one application: it holds the application ID and looks the
// library's entry points up by name, each when it is first used.
class PresenceClient {
public:
    // library is a handle from dlopen; it must stay loaded as long as this client lives.
    PresenceClient(QByteArray applicationId, void *library);

    // Initialises the library for the application, with these event handlers, auto-registration
    // requested and no Steam ID. False when the library lacks the entry point.
    bool start(DiscordEventHandlers handlers);
    // False when the library lacks the entry point.
    bool update(const DiscordRichPresence &presence);
    // Why the last entry point looked up was not found.
    const QString &lookupError() const { return _lookupError; }

private:
    using InitializeFunction = void (*)(const char *, DiscordEventHandlers *, int, const char *);
    using UpdatePresenceFunction = void (*)(const DiscordRichPresence *);

    template<typename Function>
    Function entryPoint(Function &cached, const char *name);

    QByteArray _applicationId;
    void *_library;
    InitializeFunction _initialize = nullptr;
    UpdatePresenceFunction _updatePresence = nullptr;
    QString _lookupError;
};
