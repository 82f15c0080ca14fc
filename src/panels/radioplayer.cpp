#include "panels/radioplayer.h"

#include "platform/audioplayer.h"
#include "platform/detached.h"
#include "platform/logging.h"
#include "platform/playersettings.h"
#include "platform/streamkeeper.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/material/snackbarhost.h"

#include <QHBoxLayout>

#include <algorithm>

namespace {
// The button keeps the station's red in both themes.
const QColor buttonFill = QColor::fromRgba(0xFFD60036);
constexpr int buttonIconSize = 30;
constexpr std::chrono::seconds interruptionShownFor{5};
} // namespace

RadioPlayerState::RadioPlayerState(PlayerSettings &prefs, StreamKeeper &keeper, SnackbarHost &messages, QUrl streamUrl,
                                   QObject *parent)
    : QObject(parent)
    , _streamUrl(std::move(streamUrl))
    , _prefs(prefs)
    , _keeper(keeper)
    , _messages(messages)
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
    connect(&_keeper, &StreamKeeper::changed, this, &RadioPlayerState::onStreamChanged);
    // Once per listening session; a reconnect that succeeds says nothing more.
    connect(&_keeper, &StreamKeeper::interrupted, this,
            [this] { _messages.show(interruptionMessage, interruptionShownFor); });
    onStreamChanged();
    loadInputValue();
}

void RadioPlayerState::onStreamChanged()
{
    if (_playing != _keeper.playing() || _reconnecting != _keeper.reconnecting()) {
        _playing = _keeper.playing();
        _reconnecting = _keeper.reconnecting();
        emit changed();
    }
}

void RadioPlayerState::loadInputValue()
{
    // A hand-edited settings file must not push the slider off its track.
    _keeper.setVolume(std::clamp(_prefs.volume(), 0.0, 1.0));
    emit changed();
}

// The icon follows only the stream's own reports, so it turns to pause once play is asked,
// after the stream has opened.
QCoro::Task<> RadioPlayerState::togglePlayback()
{
    if (_playing) {
        _keeper.stop();
        co_return;
    }
    co_await _keeper.start(_streamUrl);
}

void RadioPlayerState::changeVolume(double value)
{
    _keeper.setVolume(value);
    emit changed();
    _volumeUnsaved = true;
    if (!_volumeHeld) {
        _volumeRest.start();
    }
}

double RadioPlayerState::volume() const
{
    return _keeper.volume();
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
        _prefs.setVolume(volume());
    }
}

RadioPlayer::RadioPlayer(PlayerSettings &prefs, StreamKeeper &keeper, SnackbarHost &messages, QUrl streamUrl,
                         QWidget *parent)
    : QWidget(parent)
    , _state(prefs, keeper, messages, std::move(streamUrl))
    , _button(new IconButton(QStringLiteral("play_arrow"), this))
    , _slider(new MaterialSlider(this))
{
    _button->setIconSize(buttonIconSize);
    _button->setFillColor(buttonFill);
    _button->setBusyRingReserved(true);
    _button->setCursor(Qt::PointingHandCursor);

    auto *row = new QHBoxLayout(this);
    // The ring's room takes the place of margin, so the circle stays where it always was.
    constexpr int ringRoom = IconButton::busyRingGap + IconButton::busyRingWidth;
    row->setContentsMargins(20 - ringRoom, 10 - ringRoom, 0, 0);
    row->addWidget(_button);
    row->addWidget(_slider, 1);
    _slider->setAccessibleName(QStringLiteral("Lautstärke"));

    // A player that cannot play at all has nobody to tell: the icon simply stays as it is.
    connect(_button, &IconButton::clicked, this, [this] { startDetached(_state.togglePlayback(), lcAudio()); });
    connect(_slider, &MaterialSlider::sliderPressed, &_state, &RadioPlayerState::holdVolume);
    connect(_slider, &MaterialSlider::movedTo, &_state, &RadioPlayerState::changeVolume);
    connect(_slider, &MaterialSlider::sliderReleased, &_state, &RadioPlayerState::releaseVolume);
    connect(&_state, &RadioPlayerState::changed, this, &RadioPlayer::redraw);

    _state.init();
    redraw();
}

void RadioPlayer::redraw()
{
    _button->setIconName(_state.isPlaying() ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    _button->setBusy(_state.isReconnecting());
    if (_state.isReconnecting()) {
        _button->setAccessibleName(QStringLiteral("Verbindung wird wiederhergestellt – Stoppen"));
    } else {
        _button->setAccessibleName(_state.isPlaying() ? QStringLiteral("Stoppen") : QStringLiteral("Abspielen"));
    }
    _slider->setFraction(_state.volume());
}
