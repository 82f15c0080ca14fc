#include "ui/material/interactionstate.h"

#include "ui/material/materialpainting.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

InteractionState::InteractionState(QWidget *control, Press press)
    : QObject(control)
    , _control(control)
    , _press(press)
{
    control->installEventFilter(this);
}

double InteractionState::layerOpacity(bool pressed) const
{
    using namespace MaterialPaint;
    if (pressed) {
        return pressedOpacity;
    }
    if (_keyboardFocus) {
        return focusOpacity;
    }
    return _hovered ? hoverOpacity : 0;
}

bool InteractionState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _control) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        _hovered = true;
        _control->update();
        break;
    case QEvent::Leave:
        _hovered = false;
        _control->update();
        break;
    case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        _keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
        _control->update();
        break;
    }
    case QEvent::FocusOut:
        _keyboardFocus = false;
        _control->update();
        break;
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
        _control->update();
        break;
    default:
        return _press == Press::Tracked && pressEvent(event);
    }
    return false;
}

// Takes a press, its release and Space from the control; everything else it leaves alone. The
// filter sees input before Qt drops it for a disabled control, so that is checked here.
bool InteractionState::pressEvent(QEvent *event)
{
    if (!_control->isEnabled()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) {
            return false;
        }
        _pressed = true;
        _control->update();
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !_pressed) {
            return false;
        }
        _pressed = false;
        if (_control->rect().contains(mouse->position().toPoint())) {
            emit activated();
        } else {
            _control->update();
        }
        return true;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space || key->isAutoRepeat()) {
            return false;
        }
        emit activated();
        return true;
    }
    default:
        return false;
    }
}
