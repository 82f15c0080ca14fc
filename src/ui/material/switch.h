#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <optional>

// A Material 3 switch with an icon on its thumb. Colours default to the palette (on: thumb
// onPrimary over a primary track; off: thumb outline over a surface-container track with an
// outline) and can be fixed per state. It is a checkable button: a click, Space or a screen
// reader's toggle action flips it exactly once, slides the thumb over 200 ms and emits
// clicked(bool) with the new position: the listener's change. setChecked moves the thumb at
// once and emits no clicked (toggled follows every change).
class Switch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    void setThumbColors(const QColor &on, const QColor &off);
    void setTrackColors(const QColor &on, const QColor &off);
    void setTrackOutlineColors(const QColor &on, const QColor &off);
    void setThumbIcons(const QString &onIconName, const QString &offIconName);

    // Where the thumb's centre is drawn now (it moves while the switch animates).
    QPointF thumbCentre() const;
    // The middle of the track's end that the thumb does not cover in the given position.
    QPointF trackSample(bool checked) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    struct PerState {
        std::optional<QColor> on;
        std::optional<QColor> off;
    };

    QRectF trackRect() const;
    double position() const;

    InteractionState _interaction{this};
    PerState _thumb;
    PerState _track;
    PerState _outline;
    QString _onIcon;
    QString _offIcon;
    QVariantAnimation _slide;
};
