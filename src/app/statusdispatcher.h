#pragma once

#include "status/stationstatus.h"

#include <QObject>
#include <QPointer>

class DiscordHandler;
class NotificationHandler;
class OnAir;
class Wunschbox;

// Turns every change of the station status into the presence, the on-air panel, the request
// box's lock and, from the second change on, at most one toast. No step throws: each logs its
// own failure, so a failing one skips none of the others.
class StatusDispatcher final : public QObject {
    Q_OBJECT

public:
    StatusDispatcher(DiscordHandler &discordHandler, NotificationHandler &notificationHandler,
                     QObject *parent = nullptr);

    // The panels that follow the status; a panel that is gone is skipped.
    void setPanels(OnAir *onAir, Wunschbox *wunschbox);

    void dispatch(const StationStatus &status, const ChangeFlags &changes);
    // Every answer of the station, changed or not: the on-air panel tries a failed picture again.
    void dispatchAnswer();

private:
    void raiseOrWithdrawToast(const StationStatus &status, const ChangeFlags &changes);

    DiscordHandler &_discordHandler;
    NotificationHandler &_notificationHandler;
    QPointer<OnAir> _onAir;
    QPointer<Wunschbox> _wunschbox;
    bool _firstUpdateDone = false;
};
