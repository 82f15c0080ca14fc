/*
 * Shows queued messages one after another in a child widget laid over the parent. show only adds
 * to the queue and starts showNext when nothing is visible; the timer's end or a caller reaches
 * removeCurrent, which deletes the widget and starts the next message. A non-null _current
 * therefore means that a message is up. An event filter on the parent keeps the message in place
 * and on top. Both widgets are held by QPointer, because the parent may delete them before the
 * host goes.
 */
#include "ui/material/snackbarhost.h"

#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int barHeight = 48;
constexpr int textPadding = 16;
constexpr qreal cornerRadius = 4;
constexpr int textSize = 14;
constexpr int narrowest = 200;
constexpr int widest = 640;
// Room around the surface for its shadow.
constexpr int shadowRoom = 4;
} // namespace

// The drawn message. Pointer input passes through it to the content beneath.
class Snackbar final : public QWidget {
public:
    Snackbar(const QString &text, std::optional<QColor> background, QWidget *parent)
        : QWidget(parent)
        , _text(text)
        , _background(background)
    {
        setObjectName(QStringLiteral("snackbar"));
        setFont(robotoFont(textSize));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return _text; }

    QSize preferredSize(int available) const
    {
        const int textWidth = QFontMetrics(font()).horizontalAdvance(_text) + 2 * textPadding;
        // A 100 px text needs 132 and is widened to 200; a 700 px one needs 732 and is held to
        // 640, so its end is elided when painted. A narrow parent can push the width below 200.
        const int width = std::clamp(textWidth, narrowest, widest);
        return {std::min(width, available) + 2 * shadowRoom, barHeight + 2 * shadowRoom};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF surface = QRectF(rect()).adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
        MaterialPaint::elevationShadow(painter, surface, cornerRadius, 3);
        const QColor background = _background.value_or(palette().color(QPalette::ToolTipBase));
        // A chosen background gets black or white text; the theme's own pairs its roles.
        const QColor textColor =
            _background ? MaterialPaint::contentColorOn(*_background) : palette().color(QPalette::ToolTipText);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(surface, cornerRadius, cornerRadius);
        painter.setPen(textColor);
        painter.setFont(font());
        const QRectF textArea = surface.adjusted(textPadding, 0, -textPadding, 0);
        painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(font()).elidedText(_text, Qt::ElideRight, int(textArea.width())));
    }

    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            update();
        }
    }

private:
    QString _text;
    std::optional<QColor> _background;
};

SnackbarHost::SnackbarHost(QWidget *overlayParent, Clock &clock)
    : QObject(overlayParent)
    , _parent(overlayParent)
    , _timeout(clock.timer(Timer::Kind::SingleShot))
{
    connect(_timeout.get(), &Timer::timeout, this, &SnackbarHost::removeCurrent);
    overlayParent->installEventFilter(this);
}

SnackbarHost::~SnackbarHost()
{
    // If the parent has already deleted the message, the QPointer is null and this does nothing.
    delete _current;
}

void SnackbarHost::show(const QString &text, std::chrono::milliseconds duration, std::optional<QColor> background)
{
    _queue.enqueue({text, duration, background});
    if (!_current) {
        showNext();
    }
}

void SnackbarHost::removeCurrent()
{
    // A caller may come before the time is up; the old message's timer must not run on into an
    // empty host.
    _timeout->stop();
    if (!_current) {
        return;
    }
    delete _current;
    _current = nullptr;
    if (_queue.isEmpty()) {
        emit currentChanged(QString());
        return;
    }
    showNext();
}

QString SnackbarHost::currentText() const
{
    return _current ? _current->text() : QString();
}

QWidget *SnackbarHost::currentWidget() const
{
    return _current;
}

void SnackbarHost::showNext()
{
    if (_queue.isEmpty() || !_parent) {
        return;
    }
    // A copy, taken off the queue, so the text stays valid for the signal below whatever a
    // listener does to the queue.
    const Message message = _queue.dequeue();
    // Qt reports the new child to the event filter during this construction, while _current is
    // still null, so the filter leaves it alone.
    _current = new Snackbar(message.text, message.background, _parent);
    place();
    _current->show();
    _current->raise();
    _timeout->start(message.duration);
    // Emitted last, with the message placed and its timer running, so a listener can already call
    // show or removeCurrent.
    emit currentChanged(message.text);
}

void SnackbarHost::place()
{
    if (!_current || !_parent) {
        return;
    }
    const QSize size = _current->preferredSize(std::max(0, _parent->width() - 2 * margin));
    const int x = (_parent->width() - size.width()) / 2;
    // The widget is larger than its surface by shadowRoom on each side. In a parent 600 px high, y
    // is 600 - 16 - 56 + 4 = 532, which puts the widget's bottom at 588 and the surface's at 584,
    // 16 px above the edge.
    const int y = _parent->height() - margin - size.height() + shadowRoom;
    _current->setGeometry(x, y, size.width(), size.height());
}

bool SnackbarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _parent && event->type() == QEvent::Resize) {
        place();
    } else if (watched == _parent && event->type() == QEvent::ChildAdded && _current) {
        // Whatever is added later to the parent stays beneath the message.
        _current->raise();
    }
    return QObject::eventFilter(watched, event);
}
