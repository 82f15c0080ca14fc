#include "ui/material/materialpainting.h"

#include <QPainter>
#include <QPainterPath>

namespace MaterialPaint {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

void elevationShadow(QPainter &painter, const QRectF &surface, qreal radius, int level)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    // A few widening, fading rings offset downwards stand in for a blurred key shadow.
    const int rings = 2 + level;
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = ring * 0.75;
        const QRectF shadow = surface.adjusted(-spread, -spread + level * 0.5, spread, spread + level * 0.5);
        painter.setBrush(QColor(0, 0, 0, 14 + 4 * (rings - ring)));
        painter.drawRoundedRect(shadow, radius + spread, radius + spread);
    }
    painter.restore();
}

QColor contentColorOn(const QColor &background)
{
    const QColor rgb = background.toRgb();
    const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return luminance > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace MaterialPaint
