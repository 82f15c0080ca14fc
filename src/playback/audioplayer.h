#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>

#include <stdexcept>

// What the player is doing with its source.
enum class AudioProcessingState {
    Idle, // no source: before the first load, after a stop, after a failure
    Loading, // the source is being opened
    Buffering, // open, waiting for data
    Ready, // open, with data to play
};

struct AudioPlayerState {
    bool playing = false;
    AudioProcessingState processingState = AudioProcessingState::Idle;

    bool operator==(const AudioPlayerState &) const = default;
};

// Where the open stream stands. A stream that makes headway moves at least one of the two; a
// stalled one leaves both still.
struct AudioProgress {
    qint64 positionMs = 0;
    int bufferPercent = 0;

    bool operator==(const AudioProgress &) const = default;
};

class AudioLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A player for network audio streams. `playing` is true from the moment play is asked until
// a stop, a failure or the end of the stream, so it always tells whether sound is wanted and
// possible.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual AudioPlayerState state() const = 0;

    // Opens the source; completes once it is open. Throws AudioLoadError when it cannot be
    // opened, or when a stop, another load or a release comes first.
    virtual QCoro::Task<> load(const QUrl &url) = 0;
    // Asks for sound: the playing flag turns true at once, the sound starts once the source is
    // ready. Asking again while playing changes nothing.
    virtual void play() = 0;
    // Ends the sound and drops the source, so the next start opens the stream anew.
    virtual void stop() = 0;
    // 0.0 is silent, 1.0 full volume.
    virtual void setVolume(double volume) = 0;
    virtual double volume() const = 0;
    virtual AudioProgress progress() const = 0;
    // Frees the player for good; no state is reported after it.
    virtual void release() = 0;

signals:
    // Every change of the playing flag or the processing state.
    void stateChanged(const AudioPlayerState &state);
    // The open source ended or failed by itself (not by a stop, a load or a release), after
    // the state has turned to not playing and idle.
    void sourceLost(const QString &reason);
};
