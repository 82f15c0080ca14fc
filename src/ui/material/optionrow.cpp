/*
 * Draws and measures a checkbox with text beside it that may wrap. QAbstractButton keeps the
 * checked state and handles clicks; the code here supplies geometry, painting and the
 * screen-reader hook. The size hints, the height for a width and the painting share one layout: a
 * 40 px square for the box and its state layer, a 4 px gap, then the text. They have to change
 * together, or text is cut or wraps where the layout left no room.
 */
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
constexpr int textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

// The row is a check box to a screen reader, whose toggle action clicks it.
QAccessibleInterface *optionRowAccessible(const QString &className, QObject *object)
{
    // Qt offers a factory the class names up an object's inheritance chain, so the exact
    // comparison claims only rows; nullptr leaves other objects to other factories.
    if (className == QLatin1String(OptionRow::staticMetaObject.className()) && object->isWidgetType()) {
        return new CheckableAccessible(static_cast<OptionRow *>(object));
    }
    return nullptr;
}
} // namespace

OptionRow::OptionRow(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    // The static initialiser runs once, with the first row, so the factory is installed a single
    // time however many rows follow.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(optionRowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setCheckable(true);
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag layouts would not ask heightForWidth, and a wrapped row would get the
    // height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
    QFont body = robotoFont(textSize);
    body.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    setFont(body);
}

QSize OptionRow::sizeHint() const
{
    // The text on one line.
    return {stateLayer + textGap + QFontMetrics(font()).horizontalAdvance(text()) + 2, rowHeight};
}

// Narrower than its longest word, the text would be cut.
QSize OptionRow::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    int longestWord = 0;
    for (const QString &word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        longestWord = qMax(longestWord, metrics.horizontalAdvance(word));
    }
    return {stateLayer + textGap + longestWord + 2, rowHeight};
}

int OptionRow::heightForWidth(int width) const
{
    // A row 200 px wide leaves 156 for the text; at 44 or less the text still gets 1, so the
    // measuring rectangle is never empty.
    const int textWidth = qMax(1, width - stateLayer - textGap);
    // The flags and the text width match those in paintEvent, so the lines measured here are the
    // lines drawn there.
    const QRect lines = QFontMetrics(font()).boundingRect(QRect(0, 0, textWidth, QWIDGETSIZE_MAX), textFlags, text());
    return qMax(rowHeight, lines.height());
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
    // In a row 40 px high the box spans 11 to 29 both ways, in the middle of the state layer.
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
        // A pen strokes half its width to either side of the path. Moving the path in by 1 px
        // keeps the outer edge at 18 px, the size of the checked box.
        painter.drawRoundedRect(box.adjusted(boxBorder / 2, boxBorder / 2, -boxBorder / 2, -boxBorder / 2), boxRadius,
                                boxRadius);
    }

    painter.setPen(onSurface);
    painter.setFont(font());
    painter.drawText(QRectF(stateLayer + textGap, 0, width() - stateLayer - textGap, height()), textFlags, text());
}

void OptionRow::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The hints and the height are measured with the font, so the layout has to ask for them
        // again.
        updateGeometry();
    }
}
