#pragma once

#include "core/clock.h"
#include "playback/audioplayer.h"

#include <QList>

#include <chrono>
#include <memory>
#include <optional>

// An audio player whose stream the test controls, on a clock of the test's: the stream answers
// a load after a moment of that clock by opening, failing or never, and once it plays it moves
// on with the clock until the test breaks it off or lets it fall silent. It keeps the promises
// of AudioPlayer as GstAudioPlayer does: a loss is told after the state turned idle and before
// the waiting load fails.
class FakeAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    enum class Stream {
        Up, // a load opens after openTime
        Refusing, // a load fails after failTime
        Silent, // a load is never answered
    };
    static constexpr std::chrono::milliseconds openTime{200};
    static constexpr std::chrono::milliseconds failTime{50};

    explicit FakeAudioPlayer(Clock &clock, QObject *parent = nullptr);
    ~FakeAudioPlayer() override;

    AudioPlayerState state() const override { return _state; }
    QCoro::Task<> load(const QUrl &url) override;
    void play() override;
    void stop() override;
    void setVolume(double volume) override { _volume = volume; }
    double volume() const override { return _volume; }
    AudioProgress progress() const override;
    void release() override;

    // How the stream answers the loads from now on.
    void setStream(Stream stream) { _stream = stream; }
    // The open stream ends by itself, as when the server closes it.
    void breakOff(const QString &reason = QStringLiteral("the server ended the stream"));
    // The open stream makes no more headway, as when the server falls silent.
    void fallSilent() { _silentAt = position(); }

    // When each load began, on the clock.
    const QList<std::chrono::milliseconds> &loadTimes() const { return _loadTimes; }
    // When each loss was told, on the clock.
    const QList<std::chrono::milliseconds> &lossTimes() const { return _lossTimes; }
    // How often release was called, the calls after the first included.
    int releaseCalls() const { return _releaseCalls; }

signals:
    // A load opened its source or lost it; wakes the loads that wait.
    void loadSettled();

private:
    void answer();
    void dropSource();
    void loseSource(const QString &reason);
    void setState(AudioPlayerState state);
    qint64 position() const;

    Clock &_clock;
    const std::unique_ptr<Timer> _answer;
    Stream _stream = Stream::Up;
    AudioPlayerState _state;
    double _volume = 1.0;
    bool _released = false;
    int _releaseCalls = 0;
    quint64 _lastLoad = 0;
    quint64 _activeLoad = 0; // 0: no source
    quint64 _openedLoad = 0;
    // When the open stream began to sound (playing and ready), if it has.
    std::optional<std::chrono::milliseconds> _soundingSince;
    std::optional<qint64> _silentAt;
    QList<std::chrono::milliseconds> _loadTimes;
    QList<std::chrono::milliseconds> _lossTimes;
};
