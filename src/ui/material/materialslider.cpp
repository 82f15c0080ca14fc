#include "ui/material/materialslider.h"

#include "ui/material/materialpainting.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
constexpr int preferredHeight = 40;
constexpr qreal trackHeight = 4;
constexpr qreal handleDiameter = 20;
constexpr qreal stateLayerDiameter = 40;
constexpr double step = 0.05;
} // namespace

MaterialSlider::MaterialSlider(QWidget *parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void MaterialSlider::setValue(double value)
{
    const double bounded = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (bounded != _value) {
        _value = bounded;
        update();
    }
}

QSize MaterialSlider::sizeHint() const
{
    return {200, preferredHeight};
}

QSize MaterialSlider::minimumSizeHint() const
{
    return {int(stateLayerDiameter) * 2, preferredHeight};
}

// The handle's centre stays half a state layer inside the widget, so its halo is never cut.
qreal MaterialSlider::trackLeft() const
{
    return stateLayerDiameter / 2;
}

qreal MaterialSlider::trackRight() const
{
    return std::max(trackLeft(), width() - stateLayerDiameter / 2);
}

double MaterialSlider::valueAt(qreal x) const
{
    const qreal span = trackRight() - trackLeft();
    return span <= 0 ? 0.0 : std::clamp((x - trackLeft()) / span, 0.0, 1.0);
}

void MaterialSlider::userSets(double value)
{
    value = std::clamp(value, 0.0, 1.0);
    if (value == _value) {
        return;
    }
    _value = value;
    update();
    emit valueChanged(_value);
}

void MaterialSlider::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centreY = height() / 2.0;
    const qreal handleX = trackLeft() + (trackRight() - trackLeft()) * _value;
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor active = palette().color(group, QPalette::Highlight);
    const QColor inactive = isEnabled() ? palette().color(QPalette::Button)
                                        : withOpacity(palette().color(group, QPalette::WindowText), 0.12);

    painter.setPen(Qt::NoPen);
    const qreal radius = trackHeight / 2;
    painter.setBrush(inactive);
    painter.drawRoundedRect(QRectF(QPointF(trackLeft() - radius, centreY - radius),
                                   QPointF(trackRight() + radius, centreY + radius)),
                            radius, radius);
    painter.setBrush(active);
    painter.drawRoundedRect(QRectF(QPointF(trackLeft() - radius, centreY - radius),
                                   QPointF(handleX + radius, centreY + radius)),
                            radius, radius);

    const double layer = _interaction.layerOpacity(_dragging);
    if (isEnabled() && layer > 0) {
        painter.setBrush(withOpacity(active, layer));
        painter.drawEllipse(QPointF(handleX, centreY), stateLayerDiameter / 2, stateLayerDiameter / 2);
    }
    if (isEnabled()) {
        elevationShadow(painter, QRectF(handleX - handleDiameter / 2, centreY - handleDiameter / 2,
                                        handleDiameter, handleDiameter),
                        handleDiameter / 2, 1);
    }
    painter.setBrush(isEnabled() ? active : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawEllipse(QPointF(handleX, centreY), handleDiameter / 2, handleDiameter / 2);
}

void MaterialSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    _dragging = true;
    emit sliderPressed();
    userSets(valueAt(event->position().x()));
    update();
}

void MaterialSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragging) {
        userSets(valueAt(event->position().x()));
    }
}

void MaterialSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && _dragging) {
        userSets(valueAt(event->position().x()));
        _dragging = false;
        update();
        emit sliderReleased();
    }
}

void MaterialSlider::wheelEvent(QWheelEvent *event)
{
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    userSets(_value + notches * step);
    event->accept();
}

void MaterialSlider::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        userSets(_value - step);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        userSets(_value + step);
        break;
    case Qt::Key_Home:
        userSets(0.0);
        break;
    case Qt::Key_End:
        userSets(1.0);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
