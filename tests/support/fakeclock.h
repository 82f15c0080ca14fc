#pragma once

#include "core/clock.h"

#include <QList>

#include <chrono>
#include <memory>

// Virtual time for tests: it stands still until the test moves it on, and then fires the
// timers that fall due on the way, each at its own moment, in the order they fall due (timers
// due at the same moment in the order they were started). Between two timers the event loop
// handles what is already posted, as a real loop would.
class FakeClock final : public Clock {
public:
    FakeClock() = default;
    ~FakeClock() override;
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    std::chrono::milliseconds now() const override { return _now; }
    std::unique_ptr<Timer> timer(Timer::Kind kind) override;

    // Moves time on by `duration`, firing every timer due by then.
    void advance(std::chrono::milliseconds duration);
    // Moves time on to the next timer due within `limit` and fires it (and any due at the same
    // moment). False, with time moved on by `limit`, when none is due by then.
    bool advanceToNextTimer(std::chrono::milliseconds limit = std::chrono::hours(1));
    // Moves time on, timer by timer, until `condition` holds; false when it still does not
    // after `limit`.
    template<typename Condition>
    bool advanceUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::hours(1))
    {
        const std::chrono::milliseconds end = _now + limit;
        while (!condition()) {
            if (_now >= end || !advanceToNextTimer(end - _now)) {
                return condition();
            }
        }
        return true;
    }

private:
    class VirtualTimer;
    friend class VirtualTimer;

    VirtualTimer *nextDue() const;
    void fire(VirtualTimer *timer);

    std::chrono::milliseconds _now{0};
    quint64 _starts = 0;
    QList<VirtualTimer *> _timers;
};
