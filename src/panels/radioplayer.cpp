#include "panels/radioplayer.h"

#include "platform/audioplayer.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "platform/playersettings.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>

namespace {
// The button keeps the station's red in both themes.
const QColor buttonFill = QColor::fromRgba(0xFFD60036);
constexpr int buttonIconSize = 30;
} // namespace

RadioPlayerState::RadioPlayerState(PlayerSettings &prefs, AudioPlayer &player, QUrl streamUrl, QObject *parent)
    : QObject(parent)
    , streamUrl(std::move(streamUrl))
    , _prefs(prefs)
    , _player(player)
{
    _volumeRest.setSingleShot(true);
    _volumeRest.setInterval(volumeRestTime);
    connect(&_volumeRest, &QTimer::timeout, this, &RadioPlayerState::saveInputValue);
}

RadioPlayerState::~RadioPlayerState()
{
    saveInputValue();
}

void RadioPlayerState::init()
{
    connect(&_player, &AudioPlayer::stateChanged, this, &RadioPlayerState::onPlayerState);
    onPlayerState(_player.state());
    loadInputValue();
}

void RadioPlayerState::onPlayerState(const AudioPlayerState &state)
{
    if (isPlaying != state.playing) {
        isPlaying = state.playing;
        emit changed();
    }
}

void RadioPlayerState::loadInputValue()
{
    // A hand-edited settings file must not push the slider off its track.
    volume = std::clamp(_prefs.volume(), 0.0, 1.0);
    emit changed();
    _player.setVolume(volume);
}

// The icon follows only the player's own reports, so it turns to pause once play is asked,
// after the stream has opened.
QCoro::Task<> RadioPlayerState::togglePlayback()
{
    if (isPlaying) {
        _player.stop();
        co_return;
    }
    if (_player.state().processingState == AudioProcessingState::Idle) {
        QPointer<RadioPlayerState> self(this);
        co_await _player.load(streamUrl);
        if (!self) {
            co_return;
        }
    }
    _player.play();
}

void RadioPlayerState::changeVolume(double value)
{
    volume = value;
    emit changed();
    _player.setVolume(volume);
    _volumeUnsaved = true;
    if (!_volumeHeld) {
        _volumeRest.start();
    }
}

void RadioPlayerState::holdVolume()
{
    _volumeHeld = true;
    _volumeRest.stop();
}

void RadioPlayerState::releaseVolume()
{
    _volumeHeld = false;
    saveInputValue();
}

void RadioPlayerState::saveInputValue()
{
    _volumeRest.stop();
    if (_volumeUnsaved) {
        _volumeUnsaved = false;
        _prefs.setVolume(volume);
    }
}

RadioPlayer::RadioPlayer(PlayerSettings &prefs, AudioPlayer &player, QUrl streamUrl, QWidget *parent)
    : QWidget(parent)
    , _player(player)
    , _state(prefs, player, std::move(streamUrl))
    , _button(new IconButton(QStringLiteral("play_arrow"), this))
    , _slider(new MaterialSlider(this))
{
    _button->setIconSize(buttonIconSize);
    _button->setFillColor(buttonFill);
    _button->setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 0, 0);
    row->addWidget(_button);
    row->addWidget(_slider, 1);
    _slider->setAccessibleName(QStringLiteral("Lautstärke"));

    // A failed load has nobody to tell: the icon simply stays as it is.
    connect(_button, &IconButton::clicked, this, [this] { startDetached(_state.togglePlayback(), lcAudio()); });
    connect(_slider, &MaterialSlider::sliderPressed, &_state, &RadioPlayerState::holdVolume);
    connect(_slider, &MaterialSlider::valueChanged, &_state, &RadioPlayerState::changeVolume);
    connect(_slider, &MaterialSlider::sliderReleased, &_state, &RadioPlayerState::releaseVolume);
    connect(&_state, &RadioPlayerState::changed, this, &RadioPlayer::redraw);

    _state.init();
    redraw();
}

RadioPlayer::~RadioPlayer()
{
    _player.release();
}

void RadioPlayer::redraw()
{
    _button->setIconName(_state.isPlaying ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    _button->setAccessibleName(_state.isPlaying ? QStringLiteral("Stoppen") : QStringLiteral("Abspielen"));
    _slider->setValue(_state.volume);
}
