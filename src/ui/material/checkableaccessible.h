#pragma once

#include <QAccessibleWidget>

class QAbstractButton;

// A checkable button as a screen reader sees it: a check box with its checked state, named by
// its accessible name or its text. Its toggle action clicks the button, so a change made through
// the screen reader toggles exactly once and reaches clicked(bool) as a click does; Qt's own
// interface would call toggle(), which emits no clicked.
class CheckableAccessible final : public QAccessibleWidget {
public:
    explicit CheckableAccessible(QAbstractButton *button);

    QString text(QAccessible::Text type) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QAbstractButton *button() const;
};
