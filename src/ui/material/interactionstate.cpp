/*
 * Turns the control's own events into two flags, hover and keyboard focus, from which
 * layerOpacity() picks a single value when the control paints.
 */
#include "ui/material/interactionstate.h"

#include "ui/material/materialpainting.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

InteractionState::InteractionState(QWidget *control)
    : QObject(control)
    , _control(control)
{
    control->installEventFilter(this);
}

double InteractionState::layerOpacity(bool pressed) const
{
    using namespace MaterialPaint;
    // The first match wins and opacities are not added up: a control both pressed and hovered gets
    // 0.10, not 0.18.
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
        break;
    }
    // The events are only observed. Returning true would swallow them, and the control would miss
    // its own focus and hover handling.
    return false;
}
