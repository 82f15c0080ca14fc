#pragma once

#include <QObject>

#include <chrono>
#include <memory>

// A timer made by a Clock. It fires `timeout` once after the interval it was started with
// (SingleShot, and Deadline, which never fires early), or every interval until stopped
// (Repeating); starting it again restarts it.
class Timer : public QObject {
    Q_OBJECT

public:
    enum class Kind { SingleShot, Repeating, Deadline };

    using QObject::QObject;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// Monotonic time and the timers that run on it. Waits that last seconds, such as a reconnect's
// back-off, take their time from here, so that tests can run them in virtual time.
class Clock {
public:
    virtual ~Clock() = default;

    // Time since a fixed moment; only differences mean anything.
    virtual std::chrono::milliseconds now() const = 0;
    // Except for a Deadline, lets the timer save wake-ups by firing a few percent off its time,
    // as QTimer's coarse timers do.
    virtual std::unique_ptr<Timer> timer(Timer::Kind kind) = 0;
};

// The computer's monotonic clock, with timers on the Qt event loop.
Clock &systemClock();
