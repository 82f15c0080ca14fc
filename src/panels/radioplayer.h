#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class IconButton;
class MaterialSlider;
class PlayerSettings;
class SnackbarHost;
class StreamKeeper;

// What changes in the radio player: the volume and whether the stream plays or is being
// reconnected.
class RadioPlayerState final : public QObject {
    Q_OBJECT
    // Stays true while the stream is being reconnected: the listener still wants sound.
    Q_PROPERTY(bool playing READ isPlaying NOTIFY changed)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)

public:
    static inline const QString interruptionMessage =
        QStringLiteral("Verbindung zum Stream unterbrochen – neuer Versuch …");

    RadioPlayerState(PlayerSettings &prefs, StreamKeeper &keeper, SnackbarHost &messages, QUrl streamUrl,
                     QObject *parent = nullptr);
    // A volume still resting is stored.
    ~RadioPlayerState() override;

    // Follows the stream's playing flag and applies the stored volume.
    void init();
    // Stops while playing or reconnecting; otherwise opens the stream when no source is
    // loaded, then plays. A stream that cannot be opened is reconnected. Throws AudioLoadError
    // when the player cannot play at all.
    QCoro::Task<> togglePlayback();
    // Applies the volume at once. It is stored once it rests: when the listener lets go of the
    // slider, or volumeRestTime after the last step by key or wheel.
    void changeVolume(double value);
    // The listener holds the slider: the volumes it passes through are applied, not stored.
    void holdVolume();
    void releaseVolume();

    static constexpr std::chrono::milliseconds volumeRestTime{500};
    // Stores the volume when it changed since it was last stored: once it rests, and at once
    // when the program ends.
    void saveInputValue();

    // The volume in force, as the audio player holds it; it leads the stored one until it rests.
    double volume() const;
    bool isPlaying() const { return _playing; }
    bool isReconnecting() const { return _reconnecting; }

signals:
    void changed();

private:
    void loadInputValue();
    void onStreamChanged();

    const QUrl _streamUrl;
    PlayerSettings &_prefs;
    StreamKeeper &_keeper;
    SnackbarHost &_messages;
    // The stream's flags as last announced, so that only a change of them is announced.
    bool _playing = false;
    bool _reconnecting = false;
    QTimer _volumeRest;
    bool _volumeHeld = false;
    bool _volumeUnsaved = false;
};

// One row: the play/stop button and the volume slider. The stream outlives the panel: the
// program's end stops and releases it.
class RadioPlayer final : public QWidget {
    Q_OBJECT

public:
    RadioPlayer(PlayerSettings &prefs, StreamKeeper &keeper, SnackbarHost &messages, QUrl streamUrl,
                QWidget *parent = nullptr);

    RadioPlayerState &state() { return _state; }

private:
    void redraw();

    RadioPlayerState _state;
    IconButton *_button;
    MaterialSlider *_slider;
};
