/*
 * Implements the clock on Qt: time comes from QDeadlineTimer, and each timer wraps a QTimer, which
 * needs a running event loop in its thread to fire.
 */
#include "core/clock.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace {
class QtTimer final : public Timer {
public:
    explicit QtTimer(Kind kind)
    {
        // SingleShot and Deadline both fire once; they differ only in the precision set below.
        _timer.setSingleShot(kind != Kind::Repeating);
        // A coarse timer may fire up to 5 % before its time, which a deadline must not.
        _timer.setTimerType(kind == Kind::Deadline ? Qt::PreciseTimer : Qt::CoarseTimer);
        connect(&_timer, &QTimer::timeout, this, &Timer::timeout);
    }

    void start(std::chrono::milliseconds interval) override { _timer.start(interval); }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

class SystemClock final : public Clock {
public:
    std::chrono::milliseconds now() const override
    {
        // Rounds down to whole milliseconds: 1,999,999 ns gives 1 ms.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::nanoseconds(QDeadlineTimer::current().deadlineNSecs()));
    }

    std::unique_ptr<Timer> timer(Timer::Kind kind) override { return std::make_unique<QtTimer>(kind); }
};
} // namespace

Clock &systemClock()
{
    // Built on the first call and shared by all callers until the program exits.
    static SystemClock clock;
    return clock;
}
