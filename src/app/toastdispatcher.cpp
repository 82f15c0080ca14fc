#include "app/toastdispatcher.h"

#include "core/detached.h"
#include "core/logging.h"
#include "integrations/notificationhandler.h"
#include "station/toastdecision.h"

ToastDispatcher::ToastDispatcher(NotificationHandler &notificationHandler, QObject *parent)
    : QObject(parent)
    , _notificationHandler(notificationHandler)
{
}

void ToastDispatcher::dispatch(const StationStatus &status, const ChangeFlags &changes)
{
    if (_firstUpdateDone) {
        raiseOrWithdrawToast(status, changes);
    }
    _firstUpdateDone = true;
}

void ToastDispatcher::raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes)
{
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
        startDetached(
            _notificationHandler.sendOnAirWunschboxNotification(status.aktivermod(), status.text(), status.imageUrl()),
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
