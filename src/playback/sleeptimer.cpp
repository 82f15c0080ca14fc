/*
 * Counts down to a fixed end time on the clock by a chain of single-shot ticks. Each tick
 * recomputes the time left from that end, so late wake-ups do not add up, then announces a new
 * minute, sets the fade or finishes, and arms the next tick while time is left. Both cancel and
 * finish clear the end and bring the fade back to 1.0.
 */
#include "playback/sleeptimer.h"

#include "playback/playback.h"

#include <algorithm>

using namespace std::chrono_literals;

SleepTimer::SleepTimer(Playback &playback, Clock &clock, QObject *parent)
    : QObject(parent)
    , _playback(playback)
    , _clock(clock)
    , _tick(clock.timer(Timer::Kind::SingleShot))
{
    connect(_tick.get(), &Timer::timeout, this, &SleepTimer::tick);
    connect(&_playback, &Playback::pressed, this, [this] {
        if (!_stopping) {
            cancel();
        }
    });
}

std::chrono::milliseconds SleepTimer::remaining() const
{
    return _end ? std::max(0ms, *_end - _clock.now()) : 0ms;
}

int SleepTimer::remainingMinutes() const
{
    // 61 s left shows as 2, and exactly 60 s as 1.
    return int(std::chrono::ceil<std::chrono::minutes>(remaining()).count());
}

void SleepTimer::start(std::chrono::minutes duration)
{
    const bool wasRunning = isRunning();
    restoreVolume();
    _end = _clock.now() + duration;
    tick();
    if (!wasRunning) {
        emit runningChanged(true);
    }
}

void SleepTimer::cancel()
{
    if (!isRunning()) {
        return;
    }
    _tick->stop();
    _end.reset();
    restoreVolume();
    _shownMinutes = 0;
    emit remainingMinutesChanged(0);
    emit runningChanged(false);
}

void SleepTimer::tick()
{
    const std::chrono::milliseconds left = remaining();
    if (left <= 0ms) {
        finish();
        return;
    }
    if (const int minutes = remainingMinutes(); minutes != _shownMinutes) {
        _shownMinutes = minutes;
        emit remainingMinutesChanged(minutes);
    }
    std::chrono::milliseconds next;
    if (left <= fadeTime) {
        _playback.setFade(double(left.count()) / double(std::chrono::milliseconds(fadeTime).count()));
        next = std::min(fadeStep, left);
    } else {
        // The next whole minute shown, or the fade's start, whichever comes first.
        const std::chrono::milliseconds toMinute = left % 1min == 0ms ? 1min : left % 1min;
        // With 60 s left the next minute is 60 s away but the fade begins in 30 s, so the tick
        // comes after 30 s.
        next = std::min(toMinute, left - fadeTime);
    }
    _tick->start(next);
}

void SleepTimer::finish()
{
    // Playback::stop emits pressed, which would otherwise run cancel in the middle of this and
    // emit the end signals twice.
    _stopping = true;
    _playback.stop();
    _stopping = false;
    _end.reset();
    // The next press of play sounds at the volume the slider shows.
    restoreVolume();
    _shownMinutes = 0;
    emit remainingMinutesChanged(0);
    emit runningChanged(false);
}

void SleepTimer::restoreVolume()
{
    _playback.setFade(1.0);
}
