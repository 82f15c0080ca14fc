#pragma once

#include "ui/material/interactionstate.h"

#include <QWidget>

// A continuous Material 3 slider from 0.0 to 1.0: the active track and the handle in the
// primary colour (QPalette::Highlight), the inactive track in the surface-container colour
// (QPalette::Button). Mouse, wheel and arrow keys move it.
class MaterialSlider final : public QWidget {
    Q_OBJECT

public:
    explicit MaterialSlider(QWidget *parent = nullptr);

    double value() const { return _value; }
    // Moves the handle without emitting valueChanged.
    void setValue(double value);
    // Whether the listener holds the handle with the mouse.
    bool isSliderDown() const { return _dragging; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The listener moved the slider to a new value.
    void valueChanged(double value);
    // The listener took hold of the slider with the mouse, and let it go; the value changes
    // that a press or a release make come after sliderPressed and before sliderReleased.
    void sliderPressed();
    void sliderReleased();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal trackLeft() const;
    qreal trackRight() const;
    double valueAt(qreal x) const;
    void userSets(double value);

    double _value = 0.0;
    bool _dragging = false;
    InteractionState _interaction{this};
};
