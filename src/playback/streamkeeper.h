#pragma once

#include "core/clock.h"
#include "playback/audioplayer.h"
#include "playback/reconnectbackoff.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

// Keeps the stream going while the listener wants sound: from play until stop, a stream that
// cannot be opened, ends, fails or stalls is opened again after a back-off, for as long as it
// takes.
class StreamKeeper final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds defaultStallTime{10};

    // `stallTime`: how long a playing stream may make no headway before it counts as lost.
    // `clock` times the back-offs, the stall watch and how long the stream has played.
    explicit StreamKeeper(AudioPlayer &player, std::chrono::milliseconds stallTime = defaultStallTime,
                          Clock &clock = systemClock(), QObject *parent = nullptr);

    // Opens the stream unless a source is loaded or loading, then plays. A stream that cannot be
    // opened is being reconnected when this completes. Throws AudioLoadError when the player
    // cannot play at all, or when a stop or a release comes first.
    QCoro::Task<> start(const QUrl &url);
    // Ends the sound and every reconnect at once.
    void stop();
    // A reconnect that waits for its back-off happens now; the reason goes to the log.
    void retryNow(const QString &reason);
    // Stops for good and frees the player.
    void release();

    // 0.0 is silent, 1.0 full volume. Applied at once and given anew to every stream opened,
    // reconnects included: a sound server may start each new stream at its own default.
    void setVolume(double volume);

    // True from play until stop, reconnects included: the sound is wanted and on its way.
    bool playing() const { return _wanted; }
    // The stream was lost and is being opened again.
    bool reconnecting() const { return _reconnecting; }

signals:
    // playing() or reconnecting() changed.
    void changed();
    // The stream was lost for the first time since the listener pressed play.
    void interrupted();

private:
    void onPlayerState(const AudioPlayerState &state);
    void onSourceLost(const QString &reason);
    void checkProgress();
    void reopen(const QString &why);
    void watchForHeadway();
    QCoro::Task<> openAndPlay();
    void endSession();

    AudioPlayer &_player;
    const std::chrono::milliseconds _stallTime;
    QUrl _url;
    double _volume = 1.0;
    bool _wanted = false;
    // The stream has sounded in this session.
    bool _kept = false;
    bool _reconnecting = false;
    bool _interruptionTold = false;
    ReconnectBackoff _backoff;
    Clock &_clock;
    // Runs only while a back-off waits.
    const std::unique_ptr<Timer> _retry;
    // Runs only while the stream plays or is being opened: the stall watch.
    const std::unique_ptr<Timer> _watch;
    AudioProgress _lastProgress;
    // Looks of the stall watch in a row that found no headway.
    int _stillLooks = 0;
    // When the stream last began to sound, on the clock.
    std::chrono::milliseconds _playingSince{0};
};
