/*
 * Sizes, hit-tests and paints a round button from one circle, so the area that can be clicked is
 * the filled one. Setters store a value and ask for a repaint; those that can change the size also
 * tell the layout. The ring turns only while the button is both busy and visible, so setBusy() and
 * the show and hide events all go through updateSpin().
 */
#include "ui/material/iconbutton.h"

#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr int minimumDiameter = 40;
constexpr int iconInset = 8;
// One cycle of the indeterminate ring: the arc grows and shrinks once while it turns.
constexpr int spinCycleMs = 1333;
} // namespace

IconButton::IconButton(const QString &iconName, QWidget *parent)
    : QAbstractButton(parent)
    , _iconName(iconName)
    , _spin(this)
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the button, but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    _spin.setStartValue(0.0);
    _spin.setEndValue(1.0);
    _spin.setDuration(spinCycleMs);
    // Loops until stopped. A new value only schedules a repaint; paintBusyRing() reads the current
    // value itself.
    _spin.setLoopCount(-1);
    connect(&_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void IconButton::setIconName(const QString &iconName)
{
    _iconName = iconName;
    update();
}

void IconButton::setIconSize(int pixelSize)
{
    // QFont accepts no pixel size below 1.
    _iconSize = std::max(1, pixelSize);
    updateGeometry();
    update();
}

void IconButton::setFillColor(const QColor &color)
{
    _fill = color;
    update();
}

void IconButton::setStandard(bool standard)
{
    _standard = standard;
    update();
}

void IconButton::setBusyRingReserved(bool reserved)
{
    _busyRingReserved = reserved;
    updateGeometry();
    update();
}

void IconButton::setBusy(bool busy)
{
    if (_busy == busy) {
        return;
    }
    _busy = busy;
    updateSpin();
    update();
}

void IconButton::showEvent(QShowEvent *event)
{
    QAbstractButton::showEvent(event);
    updateSpin();
}

void IconButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    updateSpin();
}

void IconButton::updateSpin()
{
    // Stopping while hidden keeps the animation from waking the program for a ring nobody can see.
    if (_busy && isVisible()) {
        if (_spin.state() != QAbstractAnimation::Running) {
            _spin.start();
        }
    } else {
        _spin.stop();
    }
}

int IconButton::ringRoom() const
{
    return _busyRingReserved ? busyRingGap + busyRingWidth : 0;
}

QSize IconButton::sizeHint() const
{
    // The default 24 px glyph gives 24 + 2 * 8 = 40; reserved ring room adds 2 * (2 + 3), making
    // 50. A 36 px glyph gives 52, or 62 with the room.
    const int diameter = std::max(minimumDiameter, _iconSize + 2 * iconInset) + 2 * ringRoom();
    return {diameter, diameter};
}

QSize IconButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF IconButton::circle() const
{
    const qreal diameter = std::min(width(), height()) - 2 * ringRoom();
    QRectF square(0, 0, diameter, diameter);
    square.moveCenter(QRectF(rect()).center());
    return square;
}

bool IconButton::hitButton(const QPoint &pos) const
{
    // The widget's corners and the ring's room lie outside the circle, so a click there does
    // nothing.
    QPainterPath path;
    path.addEllipse(circle());
    return path.contains(pos);
}

void IconButton::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = circle();
    QColor fill;
    QColor content;
    // The order decides: the standard kind ignores a colour from setFillColor(), and a disabled
    // button shows the palette's disabled colours instead of it.
    if (_standard) {
        fill = Qt::transparent;
        content = palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                  isEnabled() ? QPalette::PlaceholderText : QPalette::ButtonText);
    } else if (!isEnabled()) {
        fill = palette().color(QPalette::Disabled, QPalette::Button);
        content = palette().color(QPalette::Disabled, QPalette::ButtonText);
    } else if (_fill) {
        fill = *_fill;
        content = contentColorOn(*_fill);
    } else {
        fill = palette().color(QPalette::Highlight);
        content = palette().color(QPalette::HighlightedText);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(shape);

    const double layer = _interaction.layerOpacity(isDown());
    if (isEnabled() && layer > 0) {
        painter.setBrush(withOpacity(content, layer));
        painter.drawEllipse(shape);
    }

    painter.setPen(content);
    painter.setFont(materialIconFont(_iconSize));
    painter.drawText(shape, Qt::AlignCenter, materialIcon(_iconName));

    // Without reserved room the circle fills the shorter side of the widget, and a ring around it
    // would be cut off.
    if (_busy && _busyRingReserved) {
        paintBusyRing(painter, shape);
    }
}

// The Material indeterminate arc: it turns, and its length swells from short to most of the
// circle and back once per cycle.
void IconButton::paintBusyRing(QPainter &painter, const QRectF &shape) const
{
    // drawArc() counts sixteenths of a degree anticlockwise from three o'clock, so the negative
    // sweep runs clockwise. At t = 0 the arc starts at 90 (the top) and is 20 long; at t = 0.5 it
    // starts at -390 and is 270 long; at t = 1 it starts at -630, which is 90 again, and is 20
    // long, so the loop has no visible seam.
    const double t = _spin.currentValue().toDouble();
    const double swell = std::pow(std::sin(std::numbers::pi * t), 2);
    const double sweepDegrees = 20 + 250 * swell;
    const double startDegrees = 90 - 720 * t - 120 * swell;
    // The middle of the stroke lies 2 + 1.5 = 3.5 px outside the circle, so the 3 px pen covers 2
    // to 5 px, exactly what ringRoom() keeps free.
    const qreal centreline = busyRingGap + busyRingWidth / 2.0;
    QPen pen(palette().color(QPalette::Highlight), busyRingWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(shape.adjusted(-centreline, -centreline, centreline, centreline), qRound(startDegrees * 16),
                    qRound(-sweepDegrees * 16));
}
