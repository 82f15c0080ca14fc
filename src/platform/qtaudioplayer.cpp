#include "platform/qtaudioplayer.h"

#include <QAudioOutput>
#include <QCoroSignal>
#include <QPointer>

#include <algorithm>

QtAudioPlayer::QtAudioPlayer(QObject *parent)
    : AudioPlayer(parent)
{
}

QtAudioPlayer::~QtAudioPlayer() = default;

void QtAudioPlayer::prepare()
{
    ensureMedia();
}

bool QtAudioPlayer::ensureMedia()
{
    if (_released) {
        return false;
    }
    if (!_media) {
        _output = std::make_unique<QAudioOutput>();
        _output->setVolume(static_cast<float>(_volume));
        _media = std::make_unique<QMediaPlayer>();
        _media->setAudioOutput(_output.get());
        connect(_media.get(), &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onMediaStatusChanged);
        connect(_media.get(), &QMediaPlayer::errorOccurred, this, &QtAudioPlayer::onError);
    }
    return true;
}

QCoro::Task<> QtAudioPlayer::load(const QUrl &url)
{
    if (!ensureMedia()) {
        throw AudioLoadError("the player has been released");
    }
    if (_activeLoad != 0) {
        dropSource();
    }
    const quint64 number = ++_lastLoad;
    _activeLoad = number;
    setState({_state.playing, AudioProcessingState::Loading});
    _media->setSource(url);

    QPointer<QtAudioPlayer> self(this);
    while (self && _activeLoad == number && _openedLoad != number) {
        co_await qCoro(this, &QtAudioPlayer::loadSettled);
    }
    if (!self || _activeLoad != number) {
        throw AudioLoadError("the stream could not be opened");
    }
}

void QtAudioPlayer::play()
{
    // Without a source there is nothing to play, so the flag stays false.
    if (!ensureMedia() || _activeLoad == 0 || _state.playing) {
        return;
    }
    setState({true, _state.processingState});
    _media->play();
}

void QtAudioPlayer::stop()
{
    if (_media && _activeLoad != 0) {
        dropSource();
    }
    setState({false, AudioProcessingState::Idle});
}

void QtAudioPlayer::setVolume(double volume)
{
    _volume = std::clamp(volume, 0.0, 1.0);
    if (_output) {
        _output->setVolume(static_cast<float>(_volume));
    }
}

AudioProgress QtAudioPlayer::progress() const
{
    if (!_media || _activeLoad == 0) {
        return {};
    }
    return {_media->position(), qRound(_media->bufferProgress() * 100)};
}

void QtAudioPlayer::release()
{
    if (_released) {
        return;
    }
    _released = true;
    _activeLoad = 0;
    _media.reset();
    _output.reset();
    emit loadSettled();
}

// Qt's own stop() keeps the buffer and resumes from it, so the source is dropped as well: the
// next load opens the live stream at its current position.
void QtAudioPlayer::dropSource()
{
    _activeLoad = 0;
    _media->stop();
    _media->setSource(QUrl());
    setState({false, AudioProcessingState::Idle});
    emit loadSettled();
}

void QtAudioPlayer::loseSource(const QString &reason)
{
    dropSource();
    emit sourceLost(reason);
}

void QtAudioPlayer::onMediaStatusChanged(QMediaPlayer::MediaStatus status)
{
    if (_activeLoad == 0) {
        return;
    }
    switch (status) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
        setState({_state.playing, AudioProcessingState::Loading});
        return;
    case QMediaPlayer::LoadedMedia:
        // Only a finished preroll proves there is audio; buffering is reported before that
        // even for an answer that turns out to be a web page.
        if (_openedLoad != _activeLoad) {
            _openedLoad = _activeLoad;
            setState({_state.playing, AudioProcessingState::Ready});
            emit loadSettled();
        }
        return;
    case QMediaPlayer::BufferedMedia:
        if (_openedLoad == _activeLoad) {
            setState({_state.playing, AudioProcessingState::Ready});
        }
        return;
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        if (_openedLoad == _activeLoad) {
            setState({_state.playing, AudioProcessingState::Buffering});
        }
        return;
    case QMediaPlayer::EndOfMedia:
        // A live stream has no end: the server closed the connection.
        loseSource(QStringLiteral("the server ended the stream"));
        return;
    case QMediaPlayer::InvalidMedia:
        loseSource(QStringLiteral("the stream cannot be played"));
        return;
    }
}

// Qt keeps reporting PlayingState after an error, and often reports one error several times;
// the first one ends the source and the flag, the rest find no source.
void QtAudioPlayer::onError(QMediaPlayer::Error error, const QString &message)
{
    if (_activeLoad != 0) {
        loseSource(QStringLiteral("error %1: %2").arg(int(error)).arg(message));
    }
}

void QtAudioPlayer::setState(AudioPlayerState state)
{
    if (state == _state || _released) {
        return;
    }
    _state = state;
    emit stateChanged(_state);
}
