/*
 * Passes one status change on, in a fixed order, to the presence, the on-air panel, the request
 * box's lock and the toasts. Toasts come last and are skipped until one call has run through.
 * Their work is started detached, so the call returns without waiting for it.
 */
#include "status/statusdispatcher.h"

#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "panels/onair.h"
#include "panels/wunschbox.h"
#include "platform/detached.h"
#include "status/toastdecision.h"
#include "ui/ui.h"

StatusDispatcher::StatusDispatcher(DiscordHandler &discordHandler, NotificationHandler &notificationHandler,
                                   GlobalKey<UIState> &uiKey)
    : _discordHandler(discordHandler)
    , _notificationHandler(notificationHandler)
    , _uiKey(uiKey)
{
}

void StatusDispatcher::operator()(CString &status, const ChangeFlags &changes)
{
    _discordHandler.updatePresence(status);
    UIState &ui = _uiKey.currentState();
    ui.getOnAirWidget().updateVariables(status, changes);
    // The record starts with wunschbox false, so a first status that also says false sets no flag
    // and the lock is not touched.
    if (changes[ChangeFlags::Wunschbox]) {
        ui.getWunschboxWidget().updateLocked(status.wunschbox);
    }
    if (firstUpdateDone) {
        raiseOrWithdrawToast(status, changes);
    }
    // Set last: a call that throws on the way leaves it false, and the next one still raises no
    // toast.
    firstUpdateDone = true;
}

void StatusDispatcher::raiseOrWithdrawToast(CString &status, const ChangeFlags &changes)
{
    switch (decideToast(status, changes)) {
    case ToastAction::None:
        return;
    case ToastAction::WithdrawOnAir:
        startDetached(_notificationHandler.clearGroupNotifications(QStringLiteral("onair")));
        return;
    case ToastAction::OnAir:
        startDetached(_notificationHandler.sendOnAirNotification(status));
        return;
    case ToastAction::OnAirWunschbox:
        startDetached(_notificationHandler.sendOnAirWunschboxNotification(status));
        return;
    case ToastAction::Wunschbox:
        startDetached(_notificationHandler.sendWunschboxNotification(status));
        return;
    case ToastAction::WithdrawWunschbox:
        startDetached(_notificationHandler.clearGroupNotifications(QStringLiteral("wunschbox")));
        return;
    }
}
