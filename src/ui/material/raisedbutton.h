#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractButton>

// A Material 3 elevated button: an icon, an 8 px gap and a label on a pill-shaped surface in
// the surface-container colour (QPalette::Button), content in the primary colour. A checkable
// one that is checked keeps a tint of the primary colour.
class RaisedButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit RaisedButton(const QString &iconName, const QString &text, QWidget *parent = nullptr);

    void setIconName(const QString &iconName);
    QString iconName() const { return _iconName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Room around the surface for its shadow; the surface is the rest of the widget.
    static QMargins shadowMargins();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF surfaceRect() const;

    QString _iconName;
    InteractionState _interaction{this};
};
