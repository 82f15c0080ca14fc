#include "panels/radioplayer.h"

#include "core/detached.h"
#include "core/logging.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/material/snackbarhost.h"
#include "ui/sleeptimermenu.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
// The button keeps the station's red in both themes.
const QColor buttonFill = QColor::fromRgba(0xFFD60036);
constexpr int buttonIconSize = 30;
constexpr std::chrono::seconds interruptionShownFor{5};
} // namespace

RadioPlayer::RadioPlayer(Playback &playback, SleepTimer &sleepTimer, SnackbarHost &messages, QWidget *parent)
    : QWidget(parent)
    , _playback(playback)
    , _button(new IconButton(QStringLiteral("play_arrow"), this))
    , _slider(new MaterialSlider(this))
    , _sleepButton(new IconButton(QStringLiteral("bedtime"), this))
    , _sleepRemaining(new QLabel(this))
    , _sleepMenu(new SleepTimerMenu(sleepTimer, this))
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
    row->addWidget(_sleepButton);
    row->addWidget(_sleepRemaining);
    row->addSpacing(12);
    _sleepButton->setStandard(true);
    _sleepButton->setCursor(Qt::PointingHandCursor);
    _sleepButton->setAccessibleName(SleepTimerMenu::title);
    _sleepRemaining->setForegroundRole(QPalette::PlaceholderText);
    // Opened without a loop of its own, under the button; the keyboard reaches it with Space.
    connect(_sleepButton, &IconButton::clicked, this,
            [this] { _sleepMenu->popup(_sleepButton->mapToGlobal(QPoint(0, _sleepButton->height()))); });
    connect(&sleepTimer, &SleepTimer::remainingMinutesChanged, this, &RadioPlayer::redrawSleepTimer);
    redrawSleepTimer(sleepTimer.remainingMinutes());

    // A player that cannot play at all has nobody to tell: the icon simply stays as it is.
    connect(_button, &IconButton::clicked, this, [this] { startDetached(_playback.toggle(), lcAudio()); });
    connect(_slider, &MaterialSlider::sliderPressed, &_playback, &Playback::holdVolume);
    connect(_slider, &MaterialSlider::movedTo, &_playback, &Playback::setVolume);
    connect(_slider, &MaterialSlider::sliderReleased, &_playback, &Playback::releaseVolume);
    connect(&_playback, &Playback::stateChanged, this, &RadioPlayer::redraw);
    connect(&_playback, &Playback::volumeChanged, _slider, &MaterialSlider::setFraction);
    // Once per listening session; a reconnect that succeeds says nothing more.
    connect(&_playback, &Playback::interrupted, this,
            [&messages] { messages.show(interruptionMessage, interruptionShownFor); });
    _slider->setFraction(_playback.volume());
    redraw();
}

void RadioPlayer::redrawSleepTimer(int remainingMinutes)
{
    const QString state = SleepTimerMenu::stateText(remainingMinutes);
    _sleepButton->setToolTip(state);
    _sleepButton->setAccessibleDescription(state);
    _sleepRemaining->setText(remainingMinutes > 0 ? QStringLiteral("%1 min").arg(remainingMinutes) : QString());
    _sleepRemaining->setVisible(remainingMinutes > 0);
}

// The icon follows only the stream's own reports, so it turns to pause once play is asked,
// after the stream has opened.
void RadioPlayer::redraw()
{
    const bool playing = _playback.isPlaying();
    const bool reconnecting = _playback.isReconnecting();
    _button->setIconName(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    _button->setBusy(reconnecting);
    if (reconnecting) {
        _button->setAccessibleName(QStringLiteral("Verbindung wird wiederhergestellt – Stoppen"));
    } else {
        _button->setAccessibleName(playing ? QStringLiteral("Stoppen") : QStringLiteral("Abspielen"));
    }
}
