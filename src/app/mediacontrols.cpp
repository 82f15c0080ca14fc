#include "app/mediacontrols.h"

#include "core/detached.h"
#include "core/logging.h"
#include "desktop/windowservice.h"
#include "playback/playback.h"
#include "station/coverpicture.h"
#include "station/stationstatus.h"

MediaControls::MediaControls(QString desktopEntry, Playback &playback, WindowService &window, QuitFunction quit,
                             const QDBusConnection &connection, QObject *parent)
    : QObject(parent)
    , _service(std::move(desktopEntry), connection)
    , _playback(playback)
    , _window(window)
    , _quit(std::move(quit))
{
    // A failed load has nobody to tell, as with the play button. The playback keeps its playing
    // flag while it reconnects, so a stop then still stops.
    connect(&_service, &MprisService::raiseRequested, this, &MediaControls::raise);
    connect(&_service, &MprisService::quitRequested, this, [this] { _quit(); });
    connect(&_service, &MprisService::playPauseRequested, this,
            [this] { startDetached(_playback.toggle(), lcAudio()); });
    connect(&_service, &MprisService::playRequested, this, [this] { startDetached(_playback.play(), lcAudio()); });
    connect(&_service, &MprisService::pauseRequested, this, [this] { _playback.stop(); });
    connect(&_service, &MprisService::stopRequested, this, [this] { _playback.stop(); });
    // Stored at once, as when the listener lets go of the slider.
    connect(&_service, &MprisService::volumeRequested, this, [this](double volume) {
        _playback.setVolume(volume);
        _playback.storeVolume();
    });
    connect(&_playback, &Playback::stateChanged, this, &MediaControls::showPlayback);
    connect(&_playback, &Playback::volumeChanged, this, &MediaControls::showPlayback);
    showPlayback();
}

void MediaControls::showPlayback()
{
    _service.setPlayback(_playback.isPlaying(), _playback.volume());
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

void MediaControls::followCover(const CoverPicture &cover)
{
    const auto showCover = [this, &cover] {
        _service.setArtUrl(cover.file().isEmpty() ? QUrl() : QUrl::fromLocalFile(cover.file()));
    };
    connect(&cover, &CoverPicture::changed, this, showCover);
    showCover();
}

void MediaControls::raise()
{
    _window.show();
    _window.focus();
}
