/*
 * Takes the place of a presence library and copies the arguments of each call into one static
 * record, which a test reads through recordedPresenceCalls. The counters add up, while the other
 * fields show the latest call that set them. resetRecordedPresenceCalls clears the lot between
 * tests. WITHOUT_INITIALIZE and WITHOUT_UPDATE_PRESENCE each leave out one entry point.
 */
#include "recordingpresence.h"

#include <string.h>

static RecordedPresenceCalls calls;

static void record(RecordedText *target, const char *text)
{
    target->isNull = text == NULL;
    /* strncpy writes no terminator when the text fills its limit; the zero left in the last byte
       ends it, so longer texts are cut at 511 bytes. */
    memset(target->text, 0, sizeof target->text);
    if (text != NULL) {
        strncpy(target->text, text, sizeof target->text - 1);
    }
}

/* The pointer stays the same, so later calls show through it. */
const RecordedPresenceCalls *recordedPresenceCalls(void)
{
    return &calls;
}

void resetRecordedPresenceCalls(void)
{
    memset(&calls, 0, sizeof calls);
}

#ifndef WITHOUT_INITIALIZE
void Discord_Initialize(const char *applicationId, DiscordEventHandlers *handlers, int autoRegister,
                        const char *optionalSteamId)
{
    ++calls.initializeCalls;
    record(&calls.applicationId, applicationId);
    calls.handlersPointerIsNull = handlers == NULL;
    /* Without handlers, those of an earlier call stay in the record. */
    if (handlers != NULL) {
        calls.handlers = *handlers;
    }
    calls.autoRegister = autoRegister;
    record(&calls.optionalSteamId, optionalSteamId);
}
#endif

#ifndef WITHOUT_UPDATE_PRESENCE
void Discord_UpdatePresence(const DiscordRichPresence *presence)
{
    ++calls.updateCalls;
    calls.presencePointerIsNull = presence == NULL;
    /* Counted and flagged, but the fields of the previous presence remain. */
    if (presence == NULL) {
        return;
    }
    record(&calls.state, presence->state);
    record(&calls.details, presence->details);
    calls.startTimestamp = presence->startTimestamp;
    calls.endTimestamp = presence->endTimestamp;
    record(&calls.largeImageKey, presence->largeImageKey);
    record(&calls.largeImageText, presence->largeImageText);
    record(&calls.smallImageKey, presence->smallImageKey);
    record(&calls.smallImageText, presence->smallImageText);
    record(&calls.partyId, presence->partyId);
    calls.partySize = presence->partySize;
    calls.partyMax = presence->partyMax;
    record(&calls.matchSecret, presence->matchSecret);
    record(&calls.joinSecret, presence->joinSecret);
    record(&calls.spectateSecret, presence->spectateSecret);
    calls.instance = presence->instance;
}
#endif
