#ifndef RECORDINGPRESENCE_H
#define RECORDINGPRESENCE_H

#include "discord_rpc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A presence library that only records how it is called, built in variants that lack one entry
 * point or the other. Texts are copied, null pointers noted. */
typedef struct RecordedText {
    int isNull;
    char text[512];
} RecordedText;

typedef struct RecordedPresenceCalls {
    int initializeCalls;
    RecordedText applicationId;
    int handlersPointerIsNull;
    DiscordEventHandlers handlers;
    int autoRegister;
    RecordedText optionalSteamId;

    int updateCalls;
    int presencePointerIsNull;
    RecordedText state, details, largeImageKey, largeImageText, smallImageKey, smallImageText, partyId, matchSecret,
        joinSecret, spectateSecret;
    int64_t startTimestamp, endTimestamp;
    int partySize, partyMax;
    int8_t instance;
} RecordedPresenceCalls;

const RecordedPresenceCalls *recordedPresenceCalls(void);
void resetRecordedPresenceCalls(void);

#ifdef __cplusplus
}
#endif

#endif
