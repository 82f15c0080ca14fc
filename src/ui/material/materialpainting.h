#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// Small drawing helpers shared by the Material controls.
namespace MaterialPaint {

// Opacities of the Material 3 state layers.
inline constexpr double hoverOpacity = 0.08;
inline constexpr double focusOpacity = 0.10;
inline constexpr double pressedOpacity = 0.10;

QColor withOpacity(QColor color, double opacity);

// The colour a fraction t (0..1) of the way from one colour to the other, alpha included.
QColor mix(const QColor &from, const QColor &to, double t);

// The soft shadow of a raised surface at the given Material elevation level (1..3), drawn
// around the rounded rectangle before the surface itself.
void elevationShadow(QPainter &painter, const QRectF &surface, qreal radius, int level);

// Black or white, whichever reads better on the background.
QColor contentColorOn(const QColor &background);

} // namespace MaterialPaint
