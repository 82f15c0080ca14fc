#include "ui/material/materialpainting.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QString>
#include <QTransform>

#include <QtMath>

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

namespace {
// A few widening, fading rings offset downwards stand in for a blurred key shadow.
int ringsOf(int level)
{
    return 2 + level;
}

QRectF ringBounds(const QRectF &surface, int level, int ring)
{
    const qreal spread = ring * 0.75;
    return surface.adjusted(-spread, -spread + level * 0.5, spread, spread + level * 0.5);
}

void paintRings(QPainter &painter, const QRectF &surface, qreal radius, int level)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const int rings = ringsOf(level);
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = ring * 0.75;
        painter.setBrush(QColor(0, 0, 0, 14 + 4 * (rings - ring)));
        painter.drawRoundedRect(ringBounds(surface, level, ring), radius + spread, radius + spread);
    }
    painter.restore();
}
} // namespace

// Qt's raster engine hands large translucent antialiased fills to its global thread pool and
// waits for them, so painting the rings on every repaint wakes those threads each time. They
// are painted once into a pixmap, placed on the same device pixels, and copied from then on.
// Under a scaling transform (a device pixel ratio above 1) or while the painter fades, they are
// painted directly: a copy would not land on whole pixels, or would fade the rings as one.
void elevationShadow(QPainter &painter, const QRectF &surface, qreal radius, int level)
{
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || painter.opacity() < 1.0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        paintRings(painter, surface, radius, level);
        return;
    }
    // One pixel beyond the widest ring for its antialiased edge.
    const QRectF bounds = toDevice.mapRect(ringBounds(surface, level, ringsOf(level)).adjusted(-1, -1, 1, 1));
    const QPoint origin(qFloor(bounds.left()), qFloor(bounds.top()));
    const QSize pixels(qCeil(bounds.right()) - origin.x(), qCeil(bounds.bottom()) - origin.y());
    // Where the surface stands within the pixmap, fractions of a pixel included.
    const QPointF place = toDevice.map(surface.topLeft()) - QPointF(origin);
    const QString key = QStringLiteral("elevation %1 %2 %3 %4 %5 %6")
                            .arg(level)
                            .arg(surface.width())
                            .arg(surface.height())
                            .arg(radius)
                            .arg(place.x())
                            .arg(place.y());
    QPixmap rings;
    if (!QPixmapCache::find(key, &rings)) {
        rings = QPixmap(pixels);
        rings.fill(Qt::transparent);
        QPainter ringPainter(&rings);
        ringPainter.setRenderHints(painter.renderHints());
        paintRings(ringPainter, QRectF(place, surface.size()), radius, level);
        ringPainter.end();
        QPixmapCache::insert(key, rings);
    }
    painter.drawPixmap(toDevice.inverted().map(QPointF(origin)), rings);
}

QColor contentColorOn(const QColor &background)
{
    const QColor rgb = background.toRgb();
    const double luminance = 0.2126 * rgb.redF() + 0.7152 * rgb.greenF() + 0.0722 * rgb.blueF();
    return luminance > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace MaterialPaint
