#pragma once

#include <QMenu>

class SleepTimer;

// "Schlaftimer" as a menu, for the window and the tray alike: the remaining time while it runs,
// the five durations, and "Aus" to cancel.
class SleepTimerMenu final : public QMenu {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Schlaftimer");
    static inline const QString offText = QStringLiteral("Aus");

    explicit SleepTimerMenu(SleepTimer &timer, QWidget *parent = nullptr);

    // "Schlaftimer: noch 23 Minuten", "Schlaftimer: noch 1 Minute" or "Schlaftimer: aus".
    static QString stateText(int remainingMinutes);

private:
    void redraw();

    SleepTimer &_timer;
    QAction *_remaining;
    QAction *_off;
};
