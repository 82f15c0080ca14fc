#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractButton>

// An option: a Material 3 checkbox followed by its text, a checkable button. The text takes one
// line where the row is as wide as its size hint and wraps at word breaks where a layout gives
// it less; the row is then as high as its lines (height for width). The whole row is one click
// target with the hand cursor; each click, Space or a screen reader's
// toggle action flips it exactly once and emits clicked(bool) with the new value: the
// listener's change. setChecked emits no clicked (toggled follows every change).
class OptionRow final : public QAbstractButton {
    Q_OBJECT

public:
    explicit OptionRow(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    InteractionState _interaction{this};
};
