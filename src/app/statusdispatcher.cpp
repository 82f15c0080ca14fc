/*
 * Passes each station status on to the presence, the panels and the toasts, in that order. The
 * panels are held weakly and checked before use, so they may be set late, be null or be destroyed
 * between two calls. The toast calls are flows started detached, so dispatch does not wait for
 * their end. The first dispatch raises and withdraws no toast; it only arms the later ones.
 */
#include "app/statusdispatcher.h"

#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "panels/onair.h"
#include "panels/wunschbox.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "status/toastdecision.h"

StatusDispatcher::StatusDispatcher(DiscordHandler &discordHandler, NotificationHandler &notificationHandler,
                                   QObject *parent)
    : QObject(parent)
    , _discordHandler(discordHandler)
    , _notificationHandler(notificationHandler)
{
}

void StatusDispatcher::setPanels(OnAir *onAir, Wunschbox *wunschbox)
{
    _onAir = onAir;
    _wunschbox = wunschbox;
}

void StatusDispatcher::dispatch(const StationStatus &status, const ChangeFlags &changes)
{
    _discordHandler.updatePresence(status.text(), status.aktivermod());
    if (_onAir) {
        _onAir->state().updateVariables(status, changes);
    }
    // The lock follows only a flagged change, so a request box set between two changes hears
    // nothing from here until the next one.
    if (changes[ChangeFlags::Wunschbox] && _wunschbox) {
        _wunschbox->state().updateLocked(status.wunschbox());
    }
    if (_firstUpdateDone) {
        raiseOrWithdrawToast(status, changes);
    }
    // Set after the check above, so that the first status only fills the presence and the panels.
    _firstUpdateDone = true;
}

void StatusDispatcher::dispatchAnswer()
{
    if (_onAir) {
        _onAir->retryFailedPicture();
    }
}

void StatusDispatcher::raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes)
{
    // The decision is a single value, so one status leads to at most one toast call; a withdrawal
    // clears a whole group and sends nothing.
    switch (decideToast(status, changes)) {
    case ToastAction::None:
        return;
    case ToastAction::WithdrawOnAir:
        startDetached(_notificationHandler.clearGroupNotifications(NotificationHandler::onAirGroup), lcToasts());
        return;
    case ToastAction::OnAir:
        startDetached(_notificationHandler.sendOnAirNotification(status.aktivermod(), status.text(), status.imageUrl()),
                      lcToasts());
        return;
    case ToastAction::OnAirWunschbox:
        startDetached(_notificationHandler.sendOnAirWunschboxNotification(status.aktivermod(), status.text(),
                                                                          status.imageUrl()),
                      lcToasts());
        return;
    case ToastAction::Wunschbox:
        startDetached(_notificationHandler.sendWunschboxNotification(status.text(), status.imageUrl()), lcToasts());
        return;
    case ToastAction::WithdrawWunschbox:
        startDetached(_notificationHandler.clearGroupNotifications(NotificationHandler::wunschboxGroup), lcToasts());
        return;
    }
}
