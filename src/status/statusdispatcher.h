#pragma once

#include "status/cstring.h"

class DiscordHandler;
class NotificationHandler;
class UIState;
template <typename State>
class GlobalKey;

// The status record's change callback: turns every change into the presence, the on-air
// panel, the request box's lock and, from the second change on, at most one toast.
class StatusDispatcher {
public:
    StatusDispatcher(DiscordHandler &discordHandler, NotificationHandler &notificationHandler,
                     GlobalKey<UIState> &uiKey);

    // Throws when a step fails (the root view's panels not there yet); the poller drops it.
    void operator()(CString &status, const ChangeFlags &changes);

private:
    void raiseOrWithdrawToast(CString &status, const ChangeFlags &changes);

    DiscordHandler &_discordHandler;
    NotificationHandler &_notificationHandler;
    GlobalKey<UIState> &_uiKey;
    bool firstUpdateDone = false;
};
