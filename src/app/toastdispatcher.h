#pragma once

#include "station/stationstatus.h"

#include <QObject>

class NotificationHandler;

// Turns the changes of the station status, from the second one on, into at most one toast per
// answer. The first status the program learns is no news and raises nothing.
class ToastDispatcher final : public QObject {
    Q_OBJECT

public:
    explicit ToastDispatcher(NotificationHandler &notificationHandler, QObject *parent = nullptr);

    void dispatch(const StationStatus &status, const ChangeFlags &changes);

private:
    void raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes);

    NotificationHandler &_notificationHandler;
    bool _firstUpdateDone = false;
};
