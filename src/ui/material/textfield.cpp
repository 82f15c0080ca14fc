/*
 * Wraps a plain Qt editor in an outlined field with a label that floats up into the outline. The
 * constructor creates one editor, a QLineEdit for one line or a QPlainTextEdit for more, and later
 * code tells them apart by testing _lineEdit. Changes of text and of focus both lead to
 * updateLabelPosition, which starts _labelFloat towards 0 (resting) or 1 (floating); each tick
 * repaints, and paintEvent derives the label's size, place and notch from that value. sizeHint,
 * outlineRect and placeEditor share the same paddings and must agree.
 */
#include "ui/material/textfield.h"

#include "ui/material/materialicons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>

namespace {
constexpr int inputSize = 16;
constexpr int floatingLabelSize = 12;
constexpr int supportingSize = 12;
constexpr int horizontalPadding = 16;
constexpr int verticalPadding = 16;
constexpr int singleLineHeight = 56;
// Room above the outline for the upper half of the floating label.
constexpr int labelOverhang = 8;
constexpr int supportingGap = 4;
constexpr int lineEditTextMargin = 2;
constexpr int supportingLineHeight = 16;
constexpr int notchPadding = 4;
constexpr qreal cornerRadius = 4;

QPalette transparentBase()
{
    // Only the Base role is set, so the editor still inherits its text and selection colours while
    // the field shows through behind it.
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    return palette;
}
} // namespace

// A line count of zero or less is taken as 1 and gives a single-line editor.
TextField::TextField(const QString &label, int lines, QWidget *parent)
    : QWidget(parent)
    , _label(label)
    , _lines(std::max(1, lines))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::IBeamCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QWidget *editorWidget = nullptr;
    if (_lines == 1) {
        _lineEdit = new QLineEdit(this);
        _lineEdit->setFrame(false);
        connect(_lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
            // The label is updated before listeners hear of the change. This also runs when
            // setText changes the text, so a field filled by code floats its label too.
            updateLabelPosition();
            emit textChanged(text);
        });
        editorWidget = _lineEdit;
    } else {
        _textEdit = new QPlainTextEdit(this);
        _textEdit->setFrameShape(QFrame::NoFrame);
        _textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _textEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _textEdit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Tab moves on to the next widget, as in the single-line field, instead of entering a tab
        // character.
        _textEdit->setTabChangesFocus(true);
        // The document's default margin would push the text away from the label's left edge and
        // take height that editorHeight does not count.
        _textEdit->document()->setDocumentMargin(0);
        connect(_textEdit, &QPlainTextEdit::textChanged, this, [this] {
            updateLabelPosition();
            emit textChanged(_textEdit->toPlainText());
        });
        editorWidget = _textEdit;
    }
    editorWidget->setFont(robotoFont(inputSize));
    editorWidget->setPalette(transparentBase());
    editorWidget->installEventFilter(this);
    // Setting the focus on the field hands it to the editor, which is why the code asks
    // editor()->hasFocus() and not its own.
    setFocusProxy(editorWidget);
    // A screen reader names the field by its label; the editor is what takes the focus.
    editorWidget->setAccessibleName(label);

    _labelFloat.setDuration(150);
    _labelFloat.setStartValue(0.0);
    _labelFloat.setEndValue(0.0);
    _labelFloat.setEasingCurve(QEasingCurve::OutCubic);
    connect(&_labelFloat, &QVariantAnimation::valueChanged, this, [this] { update(); });
    placeEditor();
}

QWidget *TextField::editor() const
{
    return _lineEdit ? static_cast<QWidget *>(_lineEdit) : static_cast<QWidget *>(_textEdit);
}

QString TextField::text() const
{
    return _lineEdit ? _lineEdit->text() : _textEdit->toPlainText();
}

void TextField::setText(const QString &text)
{
    if (_lineEdit) {
        _lineEdit->setText(text);
    } else {
        _textEdit->setPlainText(text);
    }
}

void TextField::setErrorText(const QString &text)
{
    if (text == _errorText) {
        return;
    }
    // Only gaining or losing the error changes the height; replacing one error with another needs
    // just a repaint.
    const bool lineChanges = _errorText.isEmpty() != text.isEmpty();
    _errorText = text;
    editor()->setAccessibleDescription(text);
    if (lineChanges) {
        updateGeometry();
    }
    update();
}

int TextField::editorHeight() const
{
    const QFontMetrics metrics(editor()->font());
    // A single line gets 56 - 2 * 16 = 24 px whatever its font. More lines follow the font: three
    // at a spacing of 20 px take 60, for an outline 92 px high.
    return _lineEdit ? singleLineHeight - 2 * verticalPadding : metrics.lineSpacing() * _lines;
}

QRectF TextField::outlineRect() const
{
    const int outlineHeight = editorHeight() + 2 * verticalPadding;
    // The half pixels centre a 1 px stroke on whole pixels, so it stays sharp. A single-line field
    // 280 px wide gets an outline from 0.5 to 279.5 across and 8.5 to 63.5 down.
    return QRectF(0.5, labelOverhang + 0.5, width() - 1.0, outlineHeight - 1.0);
}

QSize TextField::sizeHint() const
{
    const int outlineHeight = editorHeight() + 2 * verticalPadding;
    // The error line takes room only while there is an error, as the field's neighbours expect.
    const int supporting = _errorText.isEmpty() ? 0 : supportingGap + supportingLineHeight;
    // For one line this is 8 + 56 = 64 px, or 84 with an error.
    return {280, labelOverhang + outlineHeight + supporting};
}

QSize TextField::minimumSizeHint() const
{
    return {120, sizeHint().height()};
}

void TextField::placeEditor()
{
    // A line edit keeps a margin of its own before the text; it moves left by that much so its
    // text starts where the label does.
    const int ownMargin = _lineEdit ? lineEditTextMargin : 0;
    // At 280 px wide a line edit starts at 14 and is 252 wide, so its text runs from 16 to 264,
    // inside the padding on both sides. The width stops at 0 in a very narrow field.
    editor()->setGeometry(horizontalPadding - ownMargin, labelOverhang + verticalPadding,
                          std::max(0, width() - 2 * horizontalPadding + 2 * ownMargin), editorHeight());
}

void TextField::updateLabelPosition()
{
    const double target = editor()->hasFocus() || !text().isEmpty() ? 1.0 : 0.0;
    // Typing into a field whose label already floats ends here, so the animation does not restart
    // with every key.
    if (_labelFloat.endValue().toDouble() == target) {
        return;
    }
    const bool running = _labelFloat.state() == QAbstractAnimation::Running;
    // A change of direction continues from where the label is drawn: if the focus leaves at 0.4,
    // the label goes from 0.4 back to 0.
    const double now = running ? _labelFloat.currentValue().toDouble() : _labelFloat.endValue().toDouble();
    _labelFloat.stop();
    _labelFloat.setStartValue(now);
    _labelFloat.setEndValue(target);
    _labelFloat.start();
}

void TextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const bool focused = editor()->hasFocus();
    const bool hasError = !_errorText.isEmpty();
    const double floatAmount = _labelFloat.state() == QAbstractAnimation::Running
        ? _labelFloat.currentValue().toDouble()
        : _labelFloat.endValue().toDouble();

    QColor outline = palette().color(group, QPalette::Mid);
    QColor labelColor = palette().color(group, QPalette::PlaceholderText);
    // An error outranks focus, and focus outranks hover, which changes the outline but not the
    // label. A disabled field takes none of these colours.
    if (isEnabled() && hasError) {
        outline = labelColor = palette().color(QPalette::BrightText);
    } else if (isEnabled() && focused) {
        outline = labelColor = palette().color(QPalette::Highlight);
    } else if (isEnabled() && underMouse()) {
        outline = palette().color(QPalette::WindowText);
    }
    const qreal outlineWidth = focused && isEnabled() ? 2.0 : 1.0;
    // The box moves in as the stroke gets thicker, so the outer edge stays put: by nothing at 1
    // px, by 0.5 at 2 px, where the stroke covers the first two pixels.
    const QRectF box = outlineRect().adjusted(outlineWidth / 2 - 0.5, outlineWidth / 2 - 0.5, -(outlineWidth / 2 - 0.5),
                                              -(outlineWidth / 2 - 0.5));

    // The label's size and place, between resting on the first line and floating in the outline.
    const qreal labelPixelSize = inputSize + (floatingLabelSize - inputSize) * floatAmount;
    QFont labelFontNow = robotoFont(inputSize);
    labelFontNow.setPixelSize(std::max(1, qRound(labelPixelSize)));
    const QFontMetricsF labelMetrics(labelFontNow);
    // In a multi-line field the label rests on the first line, not in the middle of the editor.
    // For one line the centre is 8 + 16 + 12 = 36, and it moves up to the outline's top edge at
    // about 8.5.
    const qreal restingCentre = labelOverhang + verticalPadding
        + (_lineEdit ? editorHeight() / 2.0 : QFontMetricsF(editor()->font()).lineSpacing() / 2.0);
    const qreal floatingCentre = box.top();
    const qreal labelCentre = restingCentre + (floatingCentre - restingCentre) * floatAmount;
    const qreal labelLeft = horizontalPadding;
    const qreal labelWidth = std::min(labelMetrics.horizontalAdvance(_label), box.width() - 2 * horizontalPadding);

    // The outline, with a notch for the floating label.
    painter.save();
    if (floatAmount > 0 && !_label.isEmpty()) {
        // The notch opens along with the movement. A 50 px label ends with a gap of 58 px, 4 on
        // each side of the text; an empty label leaves the outline closed.
        const qreal notchWidth = (labelWidth + 2 * notchPadding) * floatAmount;
        QRegion clip(rect());
        clip -= QRect(qFloor(labelLeft - notchPadding), 0, qCeil(notchWidth), labelOverhang + 3);
        painter.setClipRegion(clip);
    }
    painter.setPen(QPen(outline, outlineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    // This drops the clip again; the label is drawn in the very area that was cut out for it.
    painter.restore();

    painter.setFont(labelFontNow);
    painter.setPen(labelColor);
    const QRectF labelRect(labelLeft, labelCentre - labelMetrics.height() / 2, labelWidth, labelMetrics.height());
    // The extra pixel of room keeps a label that just fits from being elided through rounding.
    painter.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     labelMetrics.elidedText(_label, Qt::ElideRight, labelWidth + 1));

    if (hasError) {
        QFont supporting = robotoFont(supportingSize);
        supporting.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        painter.setFont(supporting);
        painter.setPen(palette().color(group, QPalette::BrightText));
        // Below a single-line field this line spans 68 to 84, exactly the room that sizeHint adds
        // for an error.
        const QRectF line(horizontalPadding, outlineRect().bottom() + 0.5 + supportingGap,
                          width() - 2 * horizontalPadding, supportingLineHeight);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(supporting).elidedText(_errorText, Qt::ElideRight, int(line.width())));
    }
}

void TextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeEditor();
}

void TextField::mousePressEvent(QMouseEvent *event)
{
    // The editor covers only the inner area; a press on the padding, the outline or the label
    // arrives here and still starts editing.
    if (event->button() == Qt::LeftButton) {
        editor()->setFocus(Qt::MouseFocusReason);
    }
    QWidget::mousePressEvent(event);
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already moved the focus when it sends these events, so hasFocus gives the new state.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        updateLabelPosition();
        // With text in the field the label does not move, yet the outline's width and colour still
        // change with the focus.
        update();
    }
    return QWidget::eventFilter(watched, event);
}
