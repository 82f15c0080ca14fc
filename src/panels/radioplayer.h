#pragma once

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QWidget>

class AudioPlayer;
class IconButton;
class MaterialSlider;
class SettingsStore;
struct AudioPlayerState;

// What changes in the radio player: the volume and whether the stream plays.
class RadioPlayerState final : public QObject {
    Q_OBJECT

public:
    RadioPlayerState(SettingsStore &prefs, AudioPlayer &player, QUrl streamUrl, QObject *parent = nullptr);

    // Follows the player's playing flag and applies the stored volume.
    void _init();
    // Stops while playing; otherwise opens the stream when no source is loaded, then plays.
    // Throws AudioLoadError when the stream cannot be opened.
    QCoro::Task<> togglePlayback();
    // Applies the volume and stores it; throws SettingsWriteError after applying it when the
    // store cannot keep it.
    QCoro::Task<> changeVolume(double value);

    double volume = 1.0;
    bool isPlaying = false;
    const QUrl streamUrl;

signals:
    void changed();

private:
    void loadInputValue();
    void saveInputValue();
    void onPlayerState(const AudioPlayerState &state);

    SettingsStore &_prefs;
    AudioPlayer &_player;
};

// One row: the play/stop button and the volume slider. The panel owns the use of the audio
// player and releases it when it goes.
class RadioPlayer final : public QWidget {
    Q_OBJECT

public:
    RadioPlayer(SettingsStore &prefs, AudioPlayer &player, QUrl streamUrl, QWidget *parent = nullptr);
    ~RadioPlayer() override;

    RadioPlayerState &state() { return _state; }

private:
    void redraw();

    AudioPlayer &_player;
    RadioPlayerState _state;
    IconButton *_button;
    MaterialSlider *_slider;
};
