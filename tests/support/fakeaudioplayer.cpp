/*
 * Simulates loading and playing a stream by numbering each load and comparing numbers. load()
 * keeps its number in _activeLoad, starts the answer timer unless the stream is silent, and waits;
 * answer() then either copies that number to _openedLoad or drops the source. Stopping, releasing,
 * losing the source or loading again changes _activeLoad, and loadSettled wakes the waiting
 * coroutines to check which case is theirs.
 */
#include "fakeaudioplayer.h"

#include "core/signalwait.h"

FakeAudioPlayer::FakeAudioPlayer(Clock &clock, QObject *parent)
    : AudioPlayer(parent)
    , _clock(clock)
    , _answer(clock.timer(Timer::Kind::SingleShot))
{
    connect(_answer.get(), &Timer::timeout, this, &FakeAudioPlayer::answer);
}

FakeAudioPlayer::~FakeAudioPlayer() = default;

QCoro::Task<> FakeAudioPlayer::load(const QUrl &)
{
    if (_released) {
        throw AudioLoadError("the player has been released");
    }
    if (_activeLoad != 0) {
        dropSource();
        emit loadSettled();
    }
    const quint64 number = ++_lastLoad;
    _activeLoad = number;
    _loadTimes.append(_clock.now());
    setState({_state.playing, AudioProcessingState::Loading});
    if (_stream == Stream::Up) {
        _answer->start(openTime);
    } else if (_stream == Stream::Refusing) {
        _answer->start(failTime);
    }

    // loadSettled carries no number, so a waiter may be woken by another load's end and must
    // compare again before it returns or throws.
    while (_activeLoad == number && _openedLoad != number) {
        if (co_await signalEmitted(this, &FakeAudioPlayer::loadSettled) == SignalWaitEnd::SenderDestroyed) {
            throw AudioLoadError("the player is gone");
        }
    }
    if (_activeLoad != number) {
        throw AudioLoadError("the stream could not be opened");
    }
}

void FakeAudioPlayer::answer()
{
    if (_activeLoad == 0) {
        return;
    }
    // The stream is read again here: a load begun while Up and switched to Refusing before its
    // timer fires fails at 200 ms, not 50.
    if (_stream != Stream::Up) {
        loseSource(QStringLiteral("the stream cannot be opened"));
        return;
    }
    _openedLoad = _activeLoad;
    setState({_state.playing, AudioProcessingState::Ready});
    emit loadSettled();
}

void FakeAudioPlayer::play()
{
    if (_activeLoad == 0 || _state.playing) {
        return;
    }
    setState({true, _state.processingState});
}

void FakeAudioPlayer::stop()
{
    if (_activeLoad != 0) {
        dropSource();
        emit loadSettled();
    }
    setState({false, AudioProcessingState::Idle});
}

AudioProgress FakeAudioPlayer::progress() const
{
    if (_activeLoad == 0) {
        return {};
    }
    return {position(), _soundingSince ? 100 : 0};
}

qint64 FakeAudioPlayer::position() const
{
    if (_silentAt) {
        return *_silentAt;
    }
    return _soundingSince ? (_clock.now() - *_soundingSince).count() : 0;
}

void FakeAudioPlayer::release()
{
    ++_releaseCalls;
    if (_released) {
        return;
    }
    // From here setState() changes nothing, so the last state stays and loadSettled alone tells a
    // waiting load to fail.
    _released = true;
    _activeLoad = 0;
    _answer->stop();
    emit loadSettled();
}

void FakeAudioPlayer::breakOff(const QString &reason)
{
    if (_activeLoad != 0) {
        loseSource(reason);
    }
}

void FakeAudioPlayer::dropSource()
{
    // The source is cleared before setState(), so stateChanged listeners already find none; waking
    // the waiters is left to the caller.
    _activeLoad = 0;
    _answer->stop();
    _soundingSince.reset();
    _silentAt.reset();
    setState({false, AudioProcessingState::Idle});
}

void FakeAudioPlayer::loseSource(const QString &reason)
{
    dropSource();
    _lossTimes.append(_clock.now());
    emit sourceLost(reason);
    emit loadSettled();
}

void FakeAudioPlayer::setState(AudioPlayerState state)
{
    if (state == _state || _released) {
        return;
    }
    _state = state;
    // Play may come while loading or after Ready; whichever completes the pair starts the position
    // count, once per source.
    if (_state.playing && _state.processingState == AudioProcessingState::Ready && !_soundingSince) {
        _soundingSince = _clock.now();
    }
    emit stateChanged(_state);
}
