#include "ui/material/iconbutton.h"

#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr int minimumDiameter = 40;
constexpr int iconInset = 8;
} // namespace

IconButton::IconButton(const QString &iconName, QWidget *parent)
    : QAbstractButton(parent)
    , _iconName(iconName)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void IconButton::setIconName(const QString &iconName)
{
    _iconName = iconName;
    update();
}

void IconButton::setIconSize(int pixelSize)
{
    _iconSize = std::max(1, pixelSize);
    updateGeometry();
    update();
}

void IconButton::setFillColor(const QColor &color)
{
    _fill = color;
    update();
}

QSize IconButton::sizeHint() const
{
    const int diameter = std::max(minimumDiameter, _iconSize + 2 * iconInset);
    return {diameter, diameter};
}

QSize IconButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF IconButton::circle() const
{
    const qreal diameter = std::min(width(), height());
    QRectF square(0, 0, diameter, diameter);
    square.moveCenter(QRectF(rect()).center());
    return square;
}

bool IconButton::hitButton(const QPoint &pos) const
{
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
    if (!isEnabled()) {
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
}
