/*
 * Answers a screen reader's queries from the live button at the time of each call, keeping no copy
 * of its text or state. The constructor accepts only a QAbstractButton, which is what makes the
 * cast in button() valid.
 */
#include "ui/material/checkableaccessible.h"

#include <QAbstractButton>

CheckableAccessible::CheckableAccessible(QAbstractButton *button)
    : QAccessibleWidget(button, QAccessible::CheckBox)
{
}

QAbstractButton *CheckableAccessible::button() const
{
    return static_cast<QAbstractButton *>(widget());
}

QString CheckableAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
        return button()->text();
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State CheckableAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = button()->isChecked();
    state.pressed = button()->isDown();
    return state;
}

QStringList CheckableAccessible::actionNames() const
{
    // The toggle comes first and is offered only while the button is enabled; the base class's own
    // actions follow in either case.
    QStringList names;
    if (widget()->isEnabled()) {
        names << toggleAction();
    }
    return names + QAccessibleWidget::actionNames();
}

void CheckableAccessible::doAction(const QString &actionName)
{
    if (actionName == toggleAction()) {
        // A disabled button ignores the click.
        button()->click();
    } else {
        QAccessibleWidget::doAction(actionName);
    }
}
