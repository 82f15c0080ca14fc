#pragma once

#include <QString>
#include <QWidget>

class IconButton;
class MaterialSlider;
class Playback;
class QLabel;
class SleepTimer;
class SleepTimerMenu;
class SnackbarHost;

// One row: the play/stop button, the volume slider and the sleep timer with its remaining
// minutes, a view of the listener's playback. The stream outlives the panel: the program's end
// stops and releases it.
class RadioPlayer final : public QWidget {
    Q_OBJECT

public:
    static inline const QString interruptionMessage =
        QStringLiteral("Verbindung zum Stream unterbrochen – neuer Versuch …");

    RadioPlayer(Playback &playback, SleepTimer &sleepTimer, SnackbarHost &messages, QWidget *parent = nullptr);

    IconButton *sleepButton() const { return _sleepButton; }
    SleepTimerMenu *sleepMenu() const { return _sleepMenu; }

private:
    void redraw();
    void redrawSleepTimer(int remainingMinutes);

    Playback &_playback;
    IconButton *_button;
    MaterialSlider *_slider;
    IconButton *_sleepButton;
    QLabel *_sleepRemaining;
    SleepTimerMenu *_sleepMenu;
};
