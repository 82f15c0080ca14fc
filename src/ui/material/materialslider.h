#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractSlider>

// A continuous Material 3 slider from 0.0 to 1.0: the active track and the handle in the
// primary colour (QPalette::Highlight), the inactive track in the surface-container colour
// (QPalette::Button). Mouse, wheel and arrow keys move it. Screen readers see a slider from 0
// to 100 (per cent) that they can read and set.
class MaterialSlider final : public QAbstractSlider {
    Q_OBJECT

public:
    // The slider's integer range: steps far finer than a pixel of any track, so it moves
    // continuously.
    static constexpr int resolution = 1000000;

    explicit MaterialSlider(QWidget *parent = nullptr);

    double fraction() const { return double(value()) / resolution; }
    // Moves the handle without emitting any signal.
    void setFraction(double fraction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The listener moved the slider (mouse, wheel, keys or a screen reader): every change of the
    // value but setFraction's. A press or a release that moves it comes after sliderPressed and
    // before sliderReleased.
    void movedTo(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal trackLeft() const;
    qreal trackRight() const;
    int positionAt(qreal x) const;

    InteractionState _interaction{this};
};
