#pragma once

#include "station/stationstatus.h"
#include "station/toastdecision.h"

#include <QObject>

#include <functional>

class NotificationHandler;
class PlayerSettings;

// Turns the changes of the station status, from the second one on, into at most one toast per
// answer, and, where the listener asked for them ("Titelwechsel anzeigen") and is not looking at
// the program, a toast of each new title. The first status the program learns is no news and
// raises nothing.
class ToastDispatcher final : public QObject {
    Q_OBJECT

public:
    // programActive tells whether a window of the program has the focus now.
    ToastDispatcher(NotificationHandler &notificationHandler, const PlayerSettings &prefs,
                    std::function<bool()> programActive, QObject *parent = nullptr);

    void dispatch(const StationStatus &status, const ChangeFlags &changes);

private:
    ToastAction raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes);

    NotificationHandler &_notificationHandler;
    const PlayerSettings &_prefs;
    std::function<bool()> _programActive;
    bool _firstUpdateDone = false;
};
