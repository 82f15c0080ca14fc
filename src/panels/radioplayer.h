#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>

class AudioPlayer;
class IconButton;
class MaterialSlider;
class PlayerSettings;
struct AudioPlayerState;

// What changes in the radio player: the volume and whether the stream plays.
class RadioPlayerState final : public QObject {
    Q_OBJECT

public:
    RadioPlayerState(PlayerSettings &prefs, AudioPlayer &player, QUrl streamUrl, QObject *parent = nullptr);
    // A volume still resting is stored.
    ~RadioPlayerState() override;

    // Follows the player's playing flag and applies the stored volume.
    void init();
    // Stops while playing; otherwise opens the stream when no source is loaded, then plays.
    // Throws AudioLoadError when the stream cannot be opened.
    QCoro::Task<> togglePlayback();
    // Applies the volume at once. It is stored once it rests: when the listener lets go of the
    // slider, or volumeRestTime after the last step by key or wheel.
    void changeVolume(double value);
    // The listener holds the slider: the volumes it passes through are applied, not stored.
    void holdVolume();
    void releaseVolume();

    static constexpr std::chrono::milliseconds volumeRestTime{500};

    double volume = 1.0;
    bool isPlaying = false;
    const QUrl streamUrl;

signals:
    void changed();

private:
    void loadInputValue();
    // Stores the volume when it changed since it was last stored.
    void saveInputValue();
    void onPlayerState(const AudioPlayerState &state);

    PlayerSettings &_prefs;
    AudioPlayer &_player;
    QTimer _volumeRest;
    bool _volumeHeld = false;
    bool _volumeUnsaved = false;
};

// One row: the play/stop button and the volume slider. The panel owns the use of the audio
// player and releases it when it goes.
class RadioPlayer final : public QWidget {
    Q_OBJECT

public:
    RadioPlayer(PlayerSettings &prefs, AudioPlayer &player, QUrl streamUrl, QWidget *parent = nullptr);
    ~RadioPlayer() override;

    RadioPlayerState &state() { return _state; }

private:
    void redraw();

    AudioPlayer &_player;
    RadioPlayerState _state;
    IconButton *_button;
    MaterialSlider *_slider;
};
