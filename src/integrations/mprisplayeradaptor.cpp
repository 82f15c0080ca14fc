/*
 * Passes property reads from the bus to the service and turns method calls and volume writes into
 * the service's request signals. No state is kept here, so a volume a client sets reads back only
 * once the service has been given it.
 */
#include "integrations/mprisplayeradaptor.h"

#include "integrations/mprisservice.h"

#include <algorithm>
#include <cmath>

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService &service)
    : QDBusAbstractAdaptor(&service)
    , _service(service)
{
}

QString MprisPlayerAdaptor::playbackStatus() const
{
    return _service.playbackStatus();
}

QVariantMap MprisPlayerAdaptor::metadata() const
{
    return _service.metadata();
}

double MprisPlayerAdaptor::volume() const
{
    return _service.volume();
}

void MprisPlayerAdaptor::setVolume(double volume)
{
    // NaN would pass through std::clamp unchanged, as each comparison with it is false.
    if (std::isnan(volume)) {
        return;
    }
    // Clients may ask for less than silence or for amplification; the slider has neither.
    emit _service.volumeRequested(std::clamp(volume, 0.0, 1.0));
}

void MprisPlayerAdaptor::PlayPause()
{
    emit _service.playPauseRequested();
}

void MprisPlayerAdaptor::Play()
{
    emit _service.playRequested();
}

void MprisPlayerAdaptor::Pause()
{
    emit _service.pauseRequested();
}

void MprisPlayerAdaptor::Stop()
{
    emit _service.stopRequested();
}
