#include "playback/streamkeeper.h"

#include "core/detached.h"
#include "core/logging.h"

#include <QPointer>
#include <QRandomGenerator>

namespace {
// The stall watch looks this often per stall time: a stall is found at most a quarter of the
// stall time late, and the program sleeps in between.
constexpr int looksPerStallTime = 4;
} // namespace

StreamKeeper::StreamKeeper(AudioPlayer &player, std::chrono::milliseconds stallTime, Clock &clock, QObject *parent)
    : QObject(parent)
    , _player(player)
    , _stallTime(stallTime)
    , _clock(clock)
    , _retry(clock.timer(Timer::Kind::SingleShot))
    , _watch(clock.timer(Timer::Kind::Repeating))
{
    connect(_retry.get(), &Timer::timeout, this, [this] { reopen(QStringLiteral("back-off over")); });
    connect(_watch.get(), &Timer::timeout, this, &StreamKeeper::checkProgress);
    connect(&_player, &AudioPlayer::stateChanged, this, &StreamKeeper::onPlayerState);
    connect(&_player, &AudioPlayer::sourceLost, this, &StreamKeeper::onSourceLost);
}

QCoro::Task<> StreamKeeper::start(const QUrl &url)
{
    _url = url;
    if (_player.state().processingState == AudioProcessingState::Idle) {
        QPointer<StreamKeeper> self(this);
        // A first open is watched like a reconnect: a server that answers and then sends nothing
        // counts as lost after the stall time, instead of leaving the listener with a player
        // that neither plays nor tries again.
        watchForHeadway();
        _player.setVolume(_volume);
        try {
            co_await _player.load(url);
        } catch (const AudioLoadError &) {
            // A stream that could not be opened was reported lost, and its back-off runs.
            if (self && _reconnecting) {
                co_return;
            }
            throw;
        }
        if (!self) {
            co_return;
        }
    }
    _player.play();
}

void StreamKeeper::setVolume(double volume)
{
    _volume = volume;
    _player.setVolume(volume);
}

void StreamKeeper::stop()
{
    endSession();
    _player.stop();
}

void StreamKeeper::release()
{
    endSession();
    _player.release();
}

void StreamKeeper::endSession()
{
    _retry->stop();
    _watch->stop();
    _backoff.reset();
    _kept = false;
    _interruptionTold = false;
    if (_wanted || _reconnecting) {
        _wanted = false;
        _reconnecting = false;
        emit changed();
    }
}

void StreamKeeper::retryNow(const QString &reason)
{
    if (_retry->isActive()) {
        _retry->stop();
        reopen(reason);
    }
}

void StreamKeeper::onPlayerState(const AudioPlayerState &state)
{
    if (state.playing && !_wanted) {
        _wanted = true;
        emit changed();
    }
    if (!_wanted) {
        return;
    }
    if (state.playing && state.processingState == AudioProcessingState::Ready && (!_kept || _reconnecting)) {
        if (_reconnecting) {
            qCInfo(lcAudio) << "Stream back after" << _backoff.attempts() << "attempt(s)";
            _reconnecting = false;
            emit changed();
        }
        _kept = true;
        _playingSince = _clock.now();
        _lastProgress = _player.progress();
        _stillLooks = 0;
        _watch->start(_stallTime / looksPerStallTime);
    }
}

// The player holds a source only while the listener wants sound, so each loss is retried, that
// of a first start included: a listener who pressed play during an outage hears the stream once
// it is back.
void StreamKeeper::onSourceLost(const QString &reason)
{
    _watch->stop();
    const std::chrono::milliseconds delay = _backoff.nextDelay(QRandomGenerator::global()->generateDouble());
    qCInfo(lcAudio) << "Stream lost:" << reason << "- attempt" << _backoff.attempts() << "in" << delay.count() << "ms";
    _retry->start(delay);
    if (!_wanted || !_reconnecting) {
        _wanted = true;
        _reconnecting = true;
        emit changed();
    }
    if (!_interruptionTold) {
        _interruptionTold = true;
        emit interrupted();
    }
}

// GStreamer reports no stall of an HTTP stream that falls silent (its source waits long before
// it gives up), so the keeper looks for headway itself.
void StreamKeeper::checkProgress()
{
    const AudioProgress progress = _player.progress();
    // Before the stream first sounds, data waiting in its buffer is headway too: the first open
    // also loads the decoders, which can take seconds on a slow machine while the station sends.
    const bool dataWaiting = !_kept && progress.bufferPercent > 0;
    if (progress != _lastProgress || dataWaiting) {
        _lastProgress = progress;
        _stillLooks = 0;
        if (_kept && !_reconnecting) {
            _backoff.played(_clock.now() - _playingSince);
        }
        return;
    }
    // The headway seen last came before the look that saw it, so this many still looks in a
    // row mean at least a whole stall time without it.
    if (++_stillLooks >= looksPerStallTime) {
        // Counted as lost before the source is dropped, so that a first open waiting for it
        // ends in a reconnect; the next attempt opens the stream from scratch.
        onSourceLost(QStringLiteral("no headway for %1 ms").arg(_stallTime.count()));
        _player.stop();
    }
}

void StreamKeeper::reopen(const QString &why)
{
    qCInfo(lcAudio) << "Reconnect attempt" << _backoff.attempts() << "(" << why << ")";
    watchForHeadway();
    startDetached(openAndPlay(), lcAudio());
}

void StreamKeeper::watchForHeadway()
{
    _lastProgress = {};
    _stillLooks = 0;
    _watch->start(_stallTime / looksPerStallTime);
}

QCoro::Task<> StreamKeeper::openAndPlay()
{
    _player.setVolume(_volume);
    QCoro::Task<> opening = _player.load(_url);
    _player.play();
    try {
        co_await std::move(opening);
    } catch (const AudioLoadError &) {
        // Dropped here: a failed attempt is reported through sourceLost, a stop needs no word.
    }
}
