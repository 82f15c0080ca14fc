#pragma once

#include <QObject>

class QWidget;

// What the pointer and the keyboard are doing to a control, as its state layer shows it.
// Installed as an event filter on the control, it follows hover and keyboard focus (focus that
// comes with a click or with the window's activation is not shown) and repaints the control when
// any of that, its palette or its enabled state changes. Whether the control is down it knows
// itself (a button's isDown(), a slider's isSliderDown()) and passes that to layerOpacity().
class InteractionState final : public QObject {
    Q_OBJECT

public:
    explicit InteractionState(QWidget *control);

    bool hovered() const { return _hovered; }

    // The opacity of the state layer: pressed over keyboard focus over hover, 0 for none.
    double layerOpacity(bool pressed) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_control;
    bool _hovered = false;
    bool _keyboardFocus = false;
};
