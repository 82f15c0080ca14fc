#pragma once

#include "core/clock.h"

#include <QObject>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class Playback;

// "Schlaftimer": stops the sound after the chosen time, fading it out over the last
// fadeTime, and leaves the program running. A press of play or stop cancels it. It runs on the
// program's clock and wakes the loop only at each minute of the remaining time and, while the
// sound fades, every fadeStep.
class SleepTimer final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    static constexpr std::array<std::chrono::minutes, 5> choices{std::chrono::minutes(15), std::chrono::minutes(30),
                                                                 std::chrono::minutes(45), std::chrono::minutes(60),
                                                                 std::chrono::minutes(90)};
    static constexpr std::chrono::seconds fadeTime{30};
    static constexpr std::chrono::milliseconds fadeStep{500};

    SleepTimer(Playback &playback, Clock &clock, QObject *parent = nullptr);

    bool isRunning() const { return _end.has_value(); }
    // Until the sound stops; zero when the timer does not run.
    std::chrono::milliseconds remaining() const;
    // Whole minutes left, rounded up, as the controls show them; zero when not running.
    int remainingMinutes() const;

    // Starts the timer afresh, also over one that runs, at the full volume.
    void start(std::chrono::minutes duration);
    void cancel();

signals:
    void runningChanged(bool running);
    // remainingMinutes() changed.
    void remainingMinutesChanged(int minutes);

private:
    void tick();
    void finish();
    void restoreVolume();

    Playback &_playback;
    Clock &_clock;
    const std::unique_ptr<Timer> _tick;
    std::optional<std::chrono::milliseconds> _end;
    int _shownMinutes = 0;
    // Its own stop is no press of the listener's.
    bool _stopping = false;
};
