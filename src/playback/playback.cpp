/*
 * Hands play, stop and volume to the stream keeper and decides when the chosen volume is stored.
 * That volume and the fade stay separate: the keeper gets their product, while the volume signal
 * and the settings get the volume alone. A change sounds at once and is marked unsaved until the
 * rest timer, the slider's release or the destructor reaches storeVolume.
 */
#include "playback/playback.h"

#include "storage/playersettings.h"

#include <algorithm>
#include <cmath>

namespace {
// A hand-edited settings file must not push the slider off its track.
double onTrack(double volume)
{
    // std::clamp would hand NaN back, as every comparison with it is false.
    return std::isnan(volume) ? 1.0 : std::clamp(volume, 0.0, 1.0);
}
} // namespace

Playback::Playback(AudioPlayer &player, PlayerSettings &prefs, QUrl streamUrl, Clock &clock,
                   std::chrono::milliseconds stallTime, QObject *parent)
    : QObject(parent)
    , _prefs(prefs)
    , _streamUrl(std::move(streamUrl))
    , _keeper(player, stallTime, clock)
    , _volume(onTrack(prefs.volume.value()))
    , _volumeRest(clock.timer(Timer::Kind::SingleShot))
{
    _keeper.setVolume(_volume);
    connect(&_keeper, &StreamKeeper::changed, this, &Playback::stateChanged);
    connect(&_keeper, &StreamKeeper::interrupted, this, &Playback::interrupted);
    connect(_volumeRest.get(), &Timer::timeout, this, &Playback::storeVolume);
}

Playback::~Playback()
{
    storeVolume();
}

QCoro::Task<> Playback::toggle()
{
    if (isPlaying()) {
        stop();
        co_return;
    }
    co_await play();
}

QCoro::Task<> Playback::play()
{
    // Told before the check, so a press while already playing still cancels a sleep timer, which
    // restores the full volume.
    emit pressed();
    if (isPlaying()) {
        co_return;
    }
    co_await _keeper.start(_streamUrl);
}

void Playback::stop()
{
    emit pressed();
    _keeper.stop();
}

void Playback::release()
{
    _keeper.release();
}

void Playback::setVolume(double volume)
{
    volume = onTrack(volume);
    if (volume == _volume) {
        return;
    }
    _volume = volume;
    // A volume of 0.8 during a fade of 0.5 sounds at 0.4.
    _keeper.setVolume(volume * _fade);
    _volumeUnsaved = true;
    if (!_volumeHeld) {
        _volumeRest->start(volumeRestTime);
    }
    emit volumeChanged(volume);
}

void Playback::setFade(double level)
{
    _fade = std::clamp(level, 0.0, 1.0);
    _keeper.setVolume(_volume * _fade);
}

void Playback::holdVolume()
{
    _volumeHeld = true;
    _volumeRest->stop();
}

void Playback::releaseVolume()
{
    _volumeHeld = false;
    storeVolume();
}

void Playback::storeVolume()
{
    _volumeRest->stop();
    if (_volumeUnsaved) {
        _volumeUnsaved = false;
        _prefs.volume.set(_volume);
    }
}
