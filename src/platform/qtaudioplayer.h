#pragma once

#include "platform/audioplayer.h"

#include <QMediaPlayer>

#include <memory>

class QAudioOutput;

// The audio player over Qt Multimedia (QMediaPlayer + QAudioOutput on GStreamer).
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    explicit QtAudioPlayer(QObject *parent = nullptr);
    ~QtAudioPlayer() override;

    // Builds the Qt player. Building it costs a noticeable moment, so the program calls this
    // right after the window's first frame; any operation before that builds it on the spot.
    void prepare();

    AudioPlayerState state() const override { return _state; }
    QCoro::Task<> load(const QUrl &url) override;
    void play() override;
    void stop() override;
    void setVolume(double volume) override;
    double volume() const override { return _volume; }
    AudioProgress progress() const override;
    void release() override;

signals:
    // A load opened its source or lost it; wakes the loads that wait.
    void loadSettled();

private:
    bool ensureMedia();
    void dropSource();
    void loseSource(const QString &reason);
    void onMediaStatusChanged(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString &message);
    void setState(AudioPlayerState state);

    // The output is declared first so that the player that uses it goes first.
    std::unique_ptr<QAudioOutput> _output;
    std::unique_ptr<QMediaPlayer> _media;
    AudioPlayerState _state;
    double _volume = 1.0;
    bool _released = false;
    // Loads are numbered. A load has succeeded while its source is still the active one and it
    // has opened; it has failed once its source is no longer active.
    quint64 _lastLoad = 0;
    quint64 _activeLoad = 0; // 0: no source
    quint64 _openedLoad = 0;
};
