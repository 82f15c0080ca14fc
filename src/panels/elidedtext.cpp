/*
 * Lays out, paints and measures a text of limited line count, and makes it usable by mouse,
 * keyboard and screen reader. Height, painted lines and tool tip all come from layOut, which
 * caches its result per width, so they agree on where the text is cut. The cache holds for one
 * text and one font: setText and changeEvent must empty it through forgetLayout before anything is
 * measured again. Mouse, keys and the accessible press action all end in the same clicked signal.
 */
#include "panels/elidedtext.h"

#include "panels/plaintooltip.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace {
// Text, named by what it says; one that reacts to a click also takes the press action.
class ElidedTextAccessible final : public QAccessibleWidget {
public:
    explicit ElidedTextAccessible(ElidedText *text)
        : QAccessibleWidget(text, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text type) const override
    {
        // The text stands in as the name only while no accessible name was set on the widget;
        // setText announces a name change under the same condition.
        if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return elidedText()->text();
        }
        return QAccessibleWidget::text(type);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is offered under the same condition that doAction checks, so a screen
        // reader is not shown an action that would do nothing.
        if (elidedText()->isActivatable() && widget()->isEnabled()) {
            names.prepend(pressAction());
        }
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && elidedText()->isActivatable() && widget()->isEnabled()) {
            emit elidedText()->clicked();
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }

private:
    // The cast holds because elidedTextAccessible creates this interface only for objects whose
    // class name matched ElidedText.
    ElidedText *elidedText() const { return static_cast<ElidedText *>(widget()); }
};

QAccessibleInterface *elidedTextAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(ElidedText::staticMetaObject.className()) && object->isWidgetType()) {
        return new ElidedTextAccessible(static_cast<ElidedText *>(object));
    }
    // Null lets Qt go on to other factories and its own interfaces.
    return nullptr;
}
} // namespace

ElidedText::ElidedText(int maxLines, int pixelSize, QWidget *parent)
    : QWidget(parent)
    , _maxLines(maxLines)
{
    // A static initialiser runs once per process, so the factory is not installed again for each
    // widget.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(elidedTextAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    QFont textFont = font();
    textFont.setPixelSize(pixelSize);
    textFont.setWeight(QFont::Normal);
    setFont(textFont);
    // Ignored lets a layout give the text any width whatever its hint says, so a long title does
    // not force the window wider.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedText::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    forgetLayout();
    if (accessibleName().isEmpty()) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
    // Another text may need another number of lines, so the layout has to ask for the height
    // again.
    updateGeometry();
    update();
}

void ElidedText::setActivatable(bool activatable)
{
    setFocusPolicy(activatable ? Qt::TabFocus : Qt::NoFocus);
}

void ElidedText::forgetLayout()
{
    _laidOut.clear();
    _naturalWidth.reset();
}

ElidedText::Lines ElidedText::layOut(int width) const
{
    if (const Lines *known = _laidOut.object(width)) {
        return *known;
    }
    Lines lines = layOutAnew(width);
    // The cache owns its copy and may drop it at a later insert, so callers get a value, not a
    // pointer into the cache.
    _laidOut.insert(width, new Lines(lines));
    return lines;
}

ElidedText::Lines ElidedText::layOutAnew(int width) const
{
    if (_text.isEmpty() || width <= 0) {
        return {};
    }
    // Line breaks in the text break lines; QTextLayout only honours the Unicode separator.
    QString text = _text;
    // One character replaces one character, so positions in text still match those the layout
    // reports.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font());

    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines lines;
    layout.beginLayout();
    while (lines.lines.size() < _maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        const int end = line.textStart() + line.textLength();
        QString shown = text.mid(line.textStart(), line.textLength());
        // With three lines allowed, this applies to the third, when lines.lines already holds two.
        // Text that ends exactly there stays uncut.
        if (lines.lines.size() == _maxLines - 1 && end < text.size()) {
            // The last line we may draw, with text left over: end it with an ellipsis.
            QString rest = text.mid(line.textStart());
            // The rest may run over several paragraphs. Only the part before the next break
            // belongs on this line, and it gets its ellipsis here because it might fit the width
            // and elidedText would then add none.
            const qsizetype breakAt = rest.indexOf(QChar::LineSeparator);
            if (breakAt >= 0) {
                rest = rest.left(breakAt).trimmed() + QChar(0x2026);
            }
            shown = metrics.elidedText(rest, Qt::ElideRight, width);
            lines.cut = true;
        }
        shown.remove(QChar::LineSeparator);
        lines.lines.append(shown);
    }
    layout.endLayout();
    return lines;
}

int ElidedText::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // An empty text still takes one line's height, so the layout keeps its place. Two lines at a
    // spacing of 18 give 36.
    return std::max<int>(1, visibleLines(width).size()) * metrics.lineSpacing();
}

QSize ElidedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (!_naturalWidth) {
        _naturalWidth = metrics.horizontalAdvance(_text);
    }
    return {*_naturalWidth, metrics.lineSpacing()};
}

QSize ElidedText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    return {0, metrics.lineSpacing()};
}

bool ElidedText::event(QEvent *event)
{
    // The whole text as the tool tip, only while the ellipsis hides some of it; a tool tip set
    // on the widget takes precedence.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The width is the one last painted with, so this is usually a cache hit.
        if (layOut(width()).cut) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), plainToolTip(_text), this, rect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void ElidedText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        forgetLayout();
    }
    QWidget::changeEvent(event);
}

void ElidedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(font());
    int y = 0;
    for (const QString &line : visibleLines(width())) {
        painter.drawText(QRect(0, y, width(), metrics.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
    if (_keyboardFocus) {
        QPen ring(palette().color(QPalette::Highlight), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path; moving the path in by 1 keeps the whole
        // ring inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
}

void ElidedText::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit clicked();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ElidedText::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring is for keyboard users: focus that comes by another way, such as setFocus from code,
    // shows none.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ElidedText::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    _keyboardFocus = false;
    update();
}

void ElidedText::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press is what brings the release to this widget; other buttons are left to the
    // parent.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ElidedText::mouseReleaseEvent(QMouseEvent *event)
{
    // Letting go outside the text takes the click back, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}
