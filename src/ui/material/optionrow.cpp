#include "ui/material/optionrow.h"

#include "ui/material/checkableaccessible.h"
#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int rowHeight = 40;
constexpr int stateLayer = 40;
constexpr qreal boxSize = 18;
constexpr qreal boxRadius = 2;
constexpr qreal boxBorder = 2;
constexpr int textGap = 4;
constexpr int textSize = 14;

// The row is a check box to a screen reader, whose toggle action clicks it.
QAccessibleInterface *optionRowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(OptionRow::staticMetaObject.className()) && object->isWidgetType()) {
        return new CheckableAccessible(static_cast<OptionRow *>(object));
    }
    return nullptr;
}
} // namespace

OptionRow::OptionRow(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(optionRowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setCheckable(true);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    QFont body = robotoFont(textSize);
    body.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    setFont(body);
}

QSize OptionRow::sizeHint() const
{
    // Never narrower than its text: the text stays on one line and is not cut.
    return {stateLayer + textGap + QFontMetrics(font()).horizontalAdvance(text()) + 2, rowHeight};
}

QSize OptionRow::minimumSizeHint() const
{
    return sizeHint();
}

void OptionRow::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor primary = palette().color(group, QPalette::Highlight);
    const QColor onSurface = palette().color(group, QPalette::WindowText);
    const qreal centreY = height() / 2.0;
    const QPointF boxCentre(stateLayer / 2.0, centreY);

    const bool checked = isChecked();
    const double layer = _interaction.layerOpacity(isDown());
    painter.setPen(Qt::NoPen);
    if (enabled && layer > 0) {
        painter.setBrush(withOpacity(checked ? primary : onSurface, layer));
        painter.drawEllipse(boxCentre, stateLayer / 2.0, stateLayer / 2.0);
    }

    QRectF box(0, 0, boxSize, boxSize);
    box.moveCenter(boxCentre);
    if (checked) {
        painter.setBrush(primary);
        painter.drawRoundedRect(box, boxRadius, boxRadius);
        QPainterPath tick;
        tick.moveTo(box.left() + boxSize * 0.22, box.top() + boxSize * 0.52);
        tick.lineTo(box.left() + boxSize * 0.42, box.top() + boxSize * 0.71);
        tick.lineTo(box.left() + boxSize * 0.79, box.top() + boxSize * 0.31);
        QColor tickColor = enabled ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Window);
        painter.setPen(QPen(tickColor, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(palette().color(group, QPalette::PlaceholderText), boxBorder));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(boxBorder / 2, boxBorder / 2, -boxBorder / 2, -boxBorder / 2), boxRadius,
                                boxRadius);
    }

    painter.setPen(onSurface);
    painter.setFont(font());
    painter.drawText(QRectF(stateLayer + textGap, 0, width() - stateLayer - textGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void OptionRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
}
