/*
 * Decides for each station status whether a toast is raised or withdrawn, and then whether a title
 * toast follows. The first status only sets a flag. From the second on, the action chosen for the
 * status is carried out and handed to the title decision, which depends on it. The toast flows run
 * detached, so their failures end up in the log and not with the caller.
 */
#include "app/toastdispatcher.h"

#include "core/detached.h"
#include "core/logging.h"
#include "integrations/notificationhandler.h"
#include "station/toastdecision.h"
#include "storage/playersettings.h"

ToastDispatcher::ToastDispatcher(NotificationHandler &notificationHandler, const PlayerSettings &prefs,
                                 std::function<bool()> programActive, QObject *parent)
    : QObject(parent)
    , _notificationHandler(notificationHandler)
    , _prefs(prefs)
    , _programActive(std::move(programActive))
{
}

void ToastDispatcher::dispatch(const StationStatus &status, const ChangeFlags &changes)
{
    if (_firstUpdateDone) {
        const ToastAction action = raiseOrWithdrawToast(status, changes);
        // The setting is tested first, so the focus is asked for only while title toasts are
        // wanted, and afresh for each status. programActive must hold a function, since calling an
        // empty std::function throws.
        if (_prefs.titleToasts.value() && !_programActive() && decideTitleToast(status, changes, action)) {
            startDetached(
                _notificationHandler.sendTitleNotification(status.text(), status.aktivermod(), status.imageUrl()),
                lcToasts());
        }
    }
    _firstUpdateDone = true;
}

// Returns the action it carried out, None included, so that dispatch can weigh the title toast
// against it.
ToastAction ToastDispatcher::raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes)
{
    const ToastAction action = decideToast(status, changes);
    switch (action) {
    case ToastAction::None:
        return action;
    case ToastAction::WithdrawOnAir:
        startDetached(_notificationHandler.clearGroupNotifications(NotificationHandler::onAirGroup), lcToasts());
        return action;
    case ToastAction::OnAir:
        startDetached(_notificationHandler.sendOnAirNotification(status.aktivermod(), status.text(), status.imageUrl()),
                      lcToasts());
        return action;
    case ToastAction::OnAirWunschbox:
        startDetached(
            _notificationHandler.sendOnAirWunschboxNotification(status.aktivermod(), status.text(), status.imageUrl()),
            lcToasts());
        return action;
    case ToastAction::Wunschbox:
        startDetached(_notificationHandler.sendWunschboxNotification(status.text(), status.imageUrl()), lcToasts());
        return action;
    case ToastAction::WithdrawWunschbox:
        startDetached(_notificationHandler.clearGroupNotifications(NotificationHandler::wunschboxGroup), lcToasts());
        return action;
    }
    // Reached only by a value outside the enumerators; without a default label, compilers can warn
    // when ToastAction gains one that is not handled here.
    return action;
}
