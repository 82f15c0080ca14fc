/*
 * Builds a menu over a SleepTimer and keeps it in step with the timer. Choosing an entry only
 * calls the timer; its signals then lead to redraw(), which the constructor also calls once for
 * the first texts.
 */
#include "ui/sleeptimermenu.h"

#include "playback/sleeptimer.h"

SleepTimerMenu::SleepTimerMenu(SleepTimer &timer, QWidget *parent)
    : QMenu(title, parent)
    , _timer(timer)
{
    _remaining = addAction(QString());
    _remaining->setEnabled(false);
    addSeparator();
    for (const std::chrono::minutes duration : SleepTimer::choices) {
        // The duration is captured by value, since the loop variable is gone when the entry is
        // clicked.
        addAction(QStringLiteral("%1 Minuten").arg(duration.count()), this,
                  [this, duration] { _timer.start(duration); });
    }
    addSeparator();
    _off = addAction(offText, &_timer, &SleepTimer::cancel);
    connect(&_timer, &SleepTimer::remainingMinutesChanged, this, &SleepTimerMenu::redraw);
    connect(&_timer, &SleepTimer::runningChanged, this, &SleepTimerMenu::redraw);
    redraw();
}

QString SleepTimerMenu::stateText(int remainingMinutes)
{
    if (remainingMinutes <= 0) {
        return title + QStringLiteral(": aus");
    }
    return title
        + (remainingMinutes == 1 ? QStringLiteral(": noch 1 Minute")
                                 : QStringLiteral(": noch %1 Minuten").arg(remainingMinutes));
}

void SleepTimerMenu::redraw()
{
    _remaining->setText(stateText(_timer.remainingMinutes()));
    _off->setEnabled(_timer.isRunning());
}
