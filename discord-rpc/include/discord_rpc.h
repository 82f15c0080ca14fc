#ifndef DISCORD_RPC_H
#define DISCORD_RPC_H

/* Rich presence over Discord's local IPC socket.
 *
 * The library runs on the caller's Qt event loop: call both entry points on the thread of the
 * running QCoreApplication. They never block; connecting, reconnecting and sending happen later
 * on that event loop, and the event handlers are called there too; without a QCoreApplication
 * nothing connects. Every text is copied during the call. */

#include <stdint.h>

#if defined(DISCORD_RPC_BUILDING)
#define DISCORD_EXPORT __attribute__((visibility("default")))
#else
#define DISCORD_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Texts are zero-terminated UTF-8; a null pointer counts as an empty text. Empty texts and zero
 * time stamps are left out of the presence. Texts longer than 128 bytes are cut on a character
 * boundary. A shown text (state, details, the image texts) of one character gets a trailing
 * space, since Discord refuses shown texts shorter than two characters. */
typedef struct DiscordRichPresence {
    const char *state;
    const char *details;
    int64_t startTimestamp;
    int64_t endTimestamp;
    const char *largeImageKey;
    const char *largeImageText;
    const char *smallImageKey;
    const char *smallImageText;
    const char *partyId;
    int partySize;
    int partyMax;
    const char *matchSecret;
    const char *joinSecret;
    const char *spectateSecret;
    int8_t instance;
} DiscordRichPresence;

/* The layout programs built against the original interface expect, on 64-bit targets. */
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
#ifdef __cplusplus
static_assert(sizeof(DiscordRichPresence) == 112, "DiscordRichPresence layout");
#else
_Static_assert(sizeof(DiscordRichPresence) == 112, "DiscordRichPresence layout");
#endif
#endif

/* Valid only during the handler call that receives it. */
typedef struct DiscordUser {
    const char *userId;
    const char *username;
    const char *discriminator;
    const char *avatar;
} DiscordUser;

/* Any handler may be null. ready follows every successful handshake. errored reports an error
 * answer from Discord, a connection refused before it became ready (also one that sent no READY
 * within 10 s of the handshake), or an attempt that found no Discord to connect to; disconnected
 * reports the loss of a ready connection. errorCode is Discord's code, or DISCORD_CONNECTION_LOST,
 * or DISCORD_PROTOCOL_ERROR when Discord sent something unreadable, or DISCORD_NOT_RUNNING when
 * no socket of this user's Discord took the connection. The library tries again in each case.
 * joinGame, spectateGame and joinRequest are never called: this library subscribes to no
 * events. */
#define DISCORD_CONNECTION_LOST 1
#define DISCORD_PROTOCOL_ERROR 2
#define DISCORD_NOT_RUNNING 3

typedef struct DiscordEventHandlers {
    void (*ready)(const DiscordUser *request);
    void (*disconnected)(int errorCode, const char *message);
    void (*errored)(int errorCode, const char *message);
    void (*joinGame)(const char *joinSecret);
    void (*spectateGame)(const char *spectateSecret);
    void (*joinRequest)(const DiscordUser *request);
} DiscordEventHandlers;

/* Drops any earlier connection and starts connecting as the given application; with a null or
 * empty application ID it only drops the connection. autoRegister and optionalSteamId are
 * accepted for compatibility and ignored: nothing is written or run. */
DISCORD_EXPORT void Discord_Initialize(const char *applicationId, DiscordEventHandlers *handlers, int autoRegister,
                                       const char *optionalSteamId);

/* Keeps this presence as the newest one and sends it now if connected, else once connected; it
 * is sent again after every reconnection. A null pointer clears the presence. Before
 * Discord_Initialize there is nothing to send to, and the call does nothing. */
DISCORD_EXPORT void Discord_UpdatePresence(const DiscordRichPresence *presence);

#ifdef __cplusplus
}
#endif

#endif
