#pragma once

#include "playback/audioplayer.h"

#include <QByteArray>

#include <atomic>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// The audio player over GStreamer's playbin, audio only. Without Qt Multimedia in between the
// program holds several MiB less and reaches sound sooner. GStreamer starts with the first load:
// with its plugin registry cached that takes under 20 ms, and until a listener asks for sound
// the program holds none of it (about 6 MiB).
class GstAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    explicit GstAudioPlayer(QObject *parent = nullptr);
    ~GstAudioPlayer() override;

    // How the desktop's sound settings show the stream, beside the program's display name; the
    // stream's icon is the program's, named by its desktop entry
    // (QGuiApplication::desktopFileName()). A title in the stream's own tags names the stream
    // instead.
    static inline const QString streamName = QStringLiteral("VARNEL-RADIO");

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
    bool ensurePlaybin();
    bool mattersToTheLoop(GstMessage *message);
    void freePlaybin();
    void dropSource();
    void loseSource(const QString &reason);
    void onBusMessage(GstMessage *message, quint64 load);
    void setState(AudioPlayerState state);

    GstElement *_playbin = nullptr;
    // Read by GStreamer's threads while the playbin lives; set before it is made.
    QByteArray _iconName;
    AudioPlayerState _state;
    double _volume = 1.0;
    bool _released = false;
    bool _unavailable = false; // GStreamer or its playbin is missing
    // Loads are numbered. A load has succeeded while its source is still the active one and it
    // has opened; it has failed once its source is no longer active.
    quint64 _lastLoad = 0;
    quint64 _activeLoad = 0; // 0: no source
    quint64 _openedLoad = 0;
    // The load whose source the pipeline carries, read by GStreamer's threads when they post a
    // message, so that a message of a dropped source is told apart once it reaches the loop.
    std::atomic<quint64> _pipelineLoad = 0;
    // The queue's fill level, kept by GStreamer's threads. It changes many times a second while
    // playing; the loop hears of it only when the queue runs dry or fills again.
    std::atomic<int> _bufferPercent = 0;
    std::atomic<bool> _queueEmpty = false;
};
