/*
 * Chooses toasts from one status change without raising them itself: one function picks the
 * operation, the other takes such an operation and keeps a title from being announced twice.
 */
#include "station/toastdecision.h"

ToastAction decideToast(const StationStatus &status, const ChangeFlags &changes)
{
    if (changes[ChangeFlags::Moderator]) {
        if (status.aktivermod() == u"Autostream") {
            return ToastAction::WithdrawOnAir;
        }
        // A box that closes together with a moderator change gives plain OnAir, not
        // WithdrawWunschbox.
        if (changes[ChangeFlags::Wunschbox] && status.wunschbox()) {
            return ToastAction::OnAirWunschbox;
        }
        return ToastAction::OnAir;
    }
    if (changes[ChangeFlags::Wunschbox]) {
        return status.wunschbox() ? ToastAction::Wunschbox : ToastAction::WithdrawWunschbox;
    }
    return ToastAction::None;
}

bool decideTitleToast(const StationStatus &status, const ChangeFlags &changes, ToastAction action)
{
    const QString title = status.text().trimmed();
    return changes[ChangeFlags::Text] && !title.isEmpty() && title != u"-" && action != ToastAction::OnAir
        && action != ToastAction::OnAirWunschbox;
}
