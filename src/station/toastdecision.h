#pragma once

#include "station/stationstatus.h"

// The one toast operation a status change leads to, if any.
enum class ToastAction {
    None,
    WithdrawOnAir,
    OnAir,
    OnAirWunschbox,
    Wunschbox,
    WithdrawWunschbox,
};

// A moderator change decides alone; only without one does the request box raise or withdraw
// its toasts. "Autostream" is the automatic programme, no live moderator.
ToastAction decideToast(const StationStatus &status, const ChangeFlags &changes);
