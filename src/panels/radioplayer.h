#pragma once

#include <QString>
#include <QWidget>

class IconButton;
class MaterialSlider;
class Playback;
class SnackbarHost;

// One row: the play/stop button and the volume slider, a view of the listener's playback. The
// stream outlives the panel: the program's end stops and releases it.
class RadioPlayer final : public QWidget {
    Q_OBJECT

public:
    static inline const QString interruptionMessage =
        QStringLiteral("Verbindung zum Stream unterbrochen – neuer Versuch …");

    RadioPlayer(Playback &playback, SnackbarHost &messages, QWidget *parent = nullptr);

private:
    void redraw();

    Playback &_playback;
    IconButton *_button;
    MaterialSlider *_slider;
};
