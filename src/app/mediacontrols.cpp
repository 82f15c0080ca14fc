#include "app/mediacontrols.h"

#include "panels/radioplayer.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "platform/windowservice.h"
#include "status/stationstatus.h"

MediaControls::MediaControls(QString desktopEntry, WindowService &window, QuitFunction quit,
                             const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _service(std::move(desktopEntry), connection)
    , _window(window)
    , _quit(std::move(quit))
{
    connect(&_service, &MprisService::raiseRequested, this, &MediaControls::raise);
    connect(&_service, &MprisService::quitRequested, this, [this] { _quit(); });
    connect(&_service, &MprisService::playPauseRequested, this, &MediaControls::togglePlayback);
    connect(&_service, &MprisService::playRequested, this, [this] { playOrStop(true); });
    connect(&_service, &MprisService::pauseRequested, this, [this] { playOrStop(false); });
    connect(&_service, &MprisService::stopRequested, this, [this] { playOrStop(false); });
    connect(&_service, &MprisService::volumeRequested, this, &MediaControls::changeVolume);
}

void MediaControls::setPlayer(RadioPlayerState &player)
{
    _player = &player;
    connect(&player, &RadioPlayerState::changed, this,
            [this, &player] { _service.setPlayback(player.isPlaying(), player.volume()); });
    _service.setPlayback(player.isPlaying(), player.volume());
}

void MediaControls::followStatus(const StationStatus &status)
{
    // Both values are stored before either announces itself, and the service announces a track
    // once: an answer changing both sends one update.
    const auto showTrack = [this, &status] { _service.setTrack(status.text(), status.aktivermod()); };
    connect(&status, &StationStatus::textChanged, this, showTrack);
    connect(&status, &StationStatus::aktivermodChanged, this, showTrack);
    showTrack();
}

void MediaControls::togglePlayback()
{
    // A failed load has nobody to tell, as with the play button.
    if (_player) {
        startDetached(_player->togglePlayback(), lcAudio());
    }
}

void MediaControls::playOrStop(bool play)
{
    // The player keeps its playing flag while it reconnects, so a stop then still stops.
    if (_player && _player->isPlaying() != play) {
        togglePlayback();
    }
}

void MediaControls::changeVolume(double volume)
{
    if (!_player) {
        return;
    }
    // Stored at once, as when the listener lets go of the slider.
    _player->changeVolume(volume);
    _player->releaseVolume();
}

void MediaControls::raise()
{
    _window.show();
    _window.focus();
}
