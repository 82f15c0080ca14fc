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

// Whether a new title raises a toast of its own ("Titelwechsel anzeigen", where the listener
// asked for them): not for no title ("-" or empty), and not when this answer's toast already
// names it, as a moderator's does.
bool decideTitleToast(const StationStatus &status, const ChangeFlags &changes, ToastAction action);
