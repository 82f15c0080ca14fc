#include "panels/lockoverlay.h"

#include "core/detached.h"
#include "core/logging.h"
#include "core/offloop.h"
#include "panels/gaussianblur.h"
#include "ui/material/materialicons.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

LockOverlay::LockOverlay(QWidget *covered, QWidget *parent)
    : QWidget(parent)
    , _covered(covered)
{
    covered->installEventFilter(this);
    setGeometry(covered->geometry());
    setCursor(Qt::ArrowCursor);
}

void LockOverlay::refresh()
{
    // Rendered when painted, not before: the window's first map does not wait for the blur.
    _backdropStale = true;
    update();
}

void LockOverlay::renderBackdrop()
{
    _backdropStale = false;
    if (!_covered) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QImage image((QSizeF(_covered->size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(_covered->palette().color(QPalette::Window));
    _covered->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // The blur runs on the thread pool. Meanwhile the form shows sharp rather than not at all
    // or as it was: at this radius the two differ by a pixel's softness, for a frame or two.
    _sharpBackdrop = QPixmap::fromImage(image);
    _blurring.cancel();
    startDetached(blurBackdrop(image), lcUi());
}

QCoro::Task<> LockOverlay::blurBackdrop(QImage sharp)
{
    const auto blur = [sharp = std::move(sharp)] { return gaussianBlur(sharp, blurSigma * sharp.devicePixelRatio()); };
    const std::optional<QImage> blurred = co_await offLoop(_blurring, blur);
    if (!blurred) {
        co_return;
    }
    _backdrop = QPixmap::fromImage(*blurred);
    _sharpBackdrop = QPixmap();
    update();
}

void LockOverlay::paintEvent(QPaintEvent *)
{
    if (_backdropStale) {
        renderBackdrop();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    const QPixmap &backdrop = _sharpBackdrop.isNull() ? _backdrop : _sharpBackdrop;
    if (!backdrop.isNull()) {
        painter.drawPixmap(0, 0, backdrop);
    }
    painter.setClipping(false);
    painter.setPen(Qt::white);
    painter.setFont(materialIconFont(iconSize));
    painter.drawText(rect(), Qt::AlignCenter, materialIcon(QStringLiteral("lock")));
}

void LockOverlay::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void LockOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void LockOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void LockOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void LockOverlay::showEvent(QShowEvent *)
{
    raise();
    if (_covered) {
        setGeometry(_covered->geometry());
    }
    refresh();
}

// What lies beneath changes with its size, its theme and its contents.
bool LockOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _covered) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            setGeometry(_covered->geometry());
            refresh();
            break;
        case QEvent::PaletteChange:
        case QEvent::LayoutRequest:
            refresh();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
