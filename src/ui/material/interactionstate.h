#pragma once

#include <QObject>

class QWidget;

// What the pointer and the keyboard are doing to a control, as its state layer shows it.
// Installed as an event filter on the control, it follows hover and keyboard focus (focus that
// comes with a click or with the window's activation is not shown) and repaints the control when
// any of that, its palette or its enabled state changes. With Press::Tracked it also follows a
// left-button press and reports a click released inside, or Space, as activated().
class InteractionState final : public QObject {
    Q_OBJECT

public:
    enum class Press {
        // The control knows itself whether it is down and passes that to layerOpacity().
        ByControl,
        Tracked,
    };

    explicit InteractionState(QWidget *control, Press press = Press::ByControl);

    bool hovered() const { return _hovered; }
    // Only meaningful with Press::Tracked.
    bool pressed() const { return _pressed; }

    // The opacity of the state layer: pressed over keyboard focus over hover, 0 for none.
    double layerOpacity(bool pressed) const;
    double layerOpacity() const { return layerOpacity(_pressed); }

signals:
    void activated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool pressEvent(QEvent *event);

    QWidget *_control;
    Press _press;
    bool _hovered = false;
    bool _keyboardFocus = false;
    bool _pressed = false;
};
