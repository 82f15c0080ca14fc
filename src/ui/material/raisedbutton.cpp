/*
 * Sizes and paints a button whose pill-shaped surface is smaller than the widget, leaving margins
 * in which its shadow is drawn. shadowMargins is the single source for that difference: sizeHint
 * adds it, surfaceRect takes it off, and both painting and hit testing work on surfaceRect. The
 * base class handles clicks, checking and the keyboard.
 */
#include "ui/material/raisedbutton.h"

#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int surfaceHeight = 40;
constexpr int iconPixels = 18;
constexpr int gap = 8;
constexpr int paddingWithIcon = 16;
constexpr int padding = 24;
constexpr int labelSize = 14;
} // namespace

RaisedButton::RaisedButton(const QString &iconName, const QString &text, QWidget *parent)
    : QAbstractButton(parent)
    , _iconName(iconName)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // Focus only from the keyboard, so a click leaves no focus layer behind.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(labelFont(labelSize));
    setAttribute(Qt::WA_Hover);
}

void RaisedButton::setIconName(const QString &iconName)
{
    // Going from no icon to an icon widens the button by 18 px (16 + 18 + 8 before the label
    // instead of 24), hence the new geometry. The repaint covers a change of icon at equal size.
    _iconName = iconName;
    updateGeometry();
    update();
}

QMargins RaisedButton::shadowMargins()
{
    return {3, 2, 3, 4};
}

QSize RaisedButton::sizeHint() const
{
    const int labelWidth = QFontMetrics(font()).horizontalAdvance(text());
    // A 60 px label gives 24 + 60 + 24 = 108, or 16 + 18 + 8 + 60 + 24 = 126 with an icon; the
    // margins then make the widget 114 or 132 wide and 46 high.
    const int content = _iconName.isEmpty() ? padding + labelWidth + padding
                                            : paddingWithIcon + iconPixels + gap + labelWidth + padding;
    const QMargins m = shadowMargins();
    return {content + m.left() + m.right(), surfaceHeight + m.top() + m.bottom()};
}

QSize RaisedButton::minimumSizeHint() const
{
    return sizeHint();
}

QRectF RaisedButton::surfaceRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins()));
}

bool RaisedButton::hitButton(const QPoint &pos) const
{
    // A press on the shadow margins does not count. The test takes the surface's bounding
    // rectangle, so the corners outside the pill's curve do.
    return surfaceRect().contains(pos);
}

void RaisedButton::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    const qreal radius = surface.height() / 2;
    const bool enabled = isEnabled();

    if (enabled) {
        // Hovering raises the shadow from level 1 to 2 and pressing sets it back. It is drawn
        // first so that the surface covers its inner part.
        elevationShadow(painter, surface, radius, _interaction.hovered() && !isDown() ? 2 : 1);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Button));
    painter.drawRoundedRect(surface, radius, radius);

    const QColor content =
        enabled ? palette().color(QPalette::Highlight) : palette().color(QPalette::Disabled, QPalette::ButtonText);
    // A chosen one of a group of buttons keeps a tint of the primary colour.
    if (enabled && isChecked()) {
        painter.setBrush(withOpacity(content, 0.16));
        painter.drawRoundedRect(surface, radius, radius);
    }
    const double layer = _interaction.layerOpacity(isDown());
    if (enabled && layer > 0) {
        // This goes over the checked tint, so a chosen button still shows hover, focus and press.
        painter.setBrush(withOpacity(content, layer));
        painter.drawRoundedRect(surface, radius, radius);
    }

    painter.setPen(content);
    qreal x = surface.left() + (_iconName.isEmpty() ? padding : paddingWithIcon);
    if (!_iconName.isEmpty()) {
        painter.setFont(materialIconFont(iconPixels));
        painter.drawText(QRectF(x, surface.top(), iconPixels, surface.height()), Qt::AlignCenter,
                         materialIcon(_iconName));
        x += iconPixels + gap;
    }
    painter.setFont(font());
    painter.drawText(QRectF(x, surface.top(), surface.right() - x, surface.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void RaisedButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}
