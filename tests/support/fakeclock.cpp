/*
 * Runs timers on a counter instead of real time. Timers enter themselves in _timers by raw pointer
 * and leave it when destroyed; nextDue() picks the earliest active one, and fire() sets the time
 * to its due moment before emitting. Both advancing methods look up the next timer afresh after
 * each firing, since handlers may start, stop or destroy timers.
 */
#include "fakeclock.h"

#include <QCoreApplication>

class FakeClock::VirtualTimer final : public Timer {
public:
    VirtualTimer(FakeClock &clock, Kind kind)
        : _clock(&clock)
        , _kind(kind)
    {
        clock._timers.append(this);
    }

    ~VirtualTimer() override
    {
        if (_clock) {
            _clock->_timers.removeOne(this);
        }
    }

    void start(std::chrono::milliseconds interval) override
    {
        _interval = interval;
        _due = _clock->_now + interval;
        _order = ++_clock->_starts;
        _active = true;
    }

    void stop() override { _active = false; }
    bool isActive() const override { return _active; }

    FakeClock *_clock;
    const Kind _kind;
    bool _active = false;
    std::chrono::milliseconds _interval{0};
    std::chrono::milliseconds _due{0};
    quint64 _order = 0;
};

FakeClock::~FakeClock()
{
    // Timers that outlive the clock never fire again.
    for (VirtualTimer *timer : std::as_const(_timers)) {
        timer->_clock = nullptr;
        timer->_active = false;
    }
}

std::unique_ptr<Timer> FakeClock::timer(Timer::Kind kind)
{
    return std::make_unique<VirtualTimer>(*this, kind);
}

FakeClock::VirtualTimer *FakeClock::nextDue() const
{
    VirtualTimer *next = nullptr;
    for (VirtualTimer *timer : _timers) {
        if (timer->_active
            && (!next || timer->_due < next->_due || (timer->_due == next->_due && timer->_order < next->_order))) {
            next = timer;
        }
    }
    return next;
}

void FakeClock::fire(VirtualTimer *timer)
{
    _now = timer->_due;
    if (timer->_kind == Timer::Kind::Repeating) {
        // Rearming comes before the signal, so a handler can still stop or restart the timer. The
        // 1 ms minimum keeps a zero interval from holding advance() at one moment forever.
        timer->_due += std::max(timer->_interval, std::chrono::milliseconds(1));
        timer->_order = ++_starts;
    } else {
        timer->_active = false;
    }
    emit timer->timeout();
    QCoreApplication::processEvents();
}

void FakeClock::advance(std::chrono::milliseconds duration)
{
    const std::chrono::milliseconds end = _now + duration;
    while (VirtualTimer *timer = nextDue()) {
        if (timer->_due > end) {
            break;
        }
        fire(timer);
    }
    _now = end;
}

bool FakeClock::advanceToNextTimer(std::chrono::milliseconds limit)
{
    VirtualTimer *timer = nextDue();
    // At 1000 ms with a limit of 500, a timer due at 1600 is left alone and time ends at 1500.
    if (!timer || timer->_due > _now + limit) {
        _now += limit;
        return false;
    }
    const std::chrono::milliseconds due = timer->_due;
    // Timers that a handler starts with a zero interval share this moment and fire in the same
    // call.
    while ((timer = nextDue()) && timer->_due == due) {
        fire(timer);
    }
    return true;
}
