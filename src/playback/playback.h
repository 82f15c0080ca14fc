#pragma once

#include "core/clock.h"
#include "playback/streamkeeper.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>

class AudioPlayer;
class PlayerSettings;

// The listener's playback, and its one owner: whether the station's stream plays, is being
// reconnected, and how loud. The play button, the window's keys, the media controls and the
// start options all act through it. It keeps the stream going through its stream keeper, gives
// every stream it opens the volume in force, and stores the volume once it rests.
class Playback final : public QObject {
    Q_OBJECT
    // Stays true while the stream is being reconnected: the listener still wants sound.
    Q_PROPERTY(bool playing READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume WRITE setVolume NOTIFY volumeChanged)

public:
    static constexpr std::chrono::milliseconds volumeRestTime{500};

    // Reads the stored volume. `clock` times the volume's rest, the reconnects and the stall
    // watch; `stallTime` is how long an open or playing stream may make no headway.
    Playback(AudioPlayer &player, PlayerSettings &prefs, QUrl streamUrl, Clock &clock,
             std::chrono::milliseconds stallTime = StreamKeeper::defaultStallTime, QObject *parent = nullptr);
    // A volume still resting is stored.
    ~Playback() override;

    bool isPlaying() const { return _keeper.playing(); }
    bool isReconnecting() const { return _keeper.reconnecting(); }
    double volume() const { return _volume; }

    // Stops while playing or reconnecting, else plays. Throws AudioLoadError when the player
    // cannot play at all.
    QCoro::Task<> toggle();
    // Opens the stream unless it is already wanted, then plays; one that cannot be opened is
    // reconnected.
    QCoro::Task<> play();
    // Ends the sound and every reconnect.
    void stop();
    // Stops for good and frees the audio player: the program's end.
    void release();
    // A reconnect that waits for its back-off happens now.
    void retryNow(const QString &reason) { _keeper.retryNow(reason); }

    // Applies the volume at once, clamped to 0..1. It is stored once it rests: at once when the
    // listener lets go of the slider, volumeRestTime after the last step otherwise.
    void setVolume(double volume);
    // The listener holds the slider: the volumes it passes through sound, and are stored only
    // when it is let go.
    void holdVolume();
    void releaseVolume();
    // Stores the volume now if it changed since it was last stored.
    void storeVolume();
    // The share of the volume that sounds (0..1), for a fade-out: neither shown nor stored.
    void setFade(double level);

signals:
    // isPlaying() or isReconnecting() changed.
    void stateChanged();
    void volumeChanged(double volume);
    // The stream was lost for the first time since the listener pressed play.
    void interrupted();
    // Play or stop was asked for (toggle, play, stop), by whichever control.
    void pressed();

private:
    PlayerSettings &_prefs;
    const QUrl _streamUrl;
    StreamKeeper _keeper;
    double _volume;
    double _fade = 1.0;
    bool _volumeHeld = false;
    bool _volumeUnsaved = false;
    const std::unique_ptr<Timer> _volumeRest;
};
