/*
 * Draws and operates a horizontal slider whose whole-number position stands for a fraction from 0
 * to 1. The mouse handlers turn x into a position through positionAt(), and paintEvent() turns the
 * fraction back into x over the same track, so the handle lands under the pointer. Value changes
 * from the mouse, the keys, the wheel or a screen reader go out through valueChanged as movedTo();
 * setFraction() blocks that signal and moves the slider silently.
 */
#include "ui/material/materialslider.h"

#include "ui/material/materialpainting.h"

#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {
constexpr int preferredHeight = 40;
constexpr qreal trackHeight = 4;
constexpr qreal handleDiameter = 20;
constexpr qreal stateLayerDiameter = 40;
// A key or a wheel notch moves the slider by 5 %.
constexpr int step = MaterialSlider::resolution / 20;

// What a screen reader gets: the position in per cent, which it reads out, and the means to
// set it or step it as the keys do.
class MaterialSliderAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit MaterialSliderAccessible(MaterialSlider *slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface) {
            // The value interface is the second base class, so its address differs from that of
            // the object. The cast adjusts the pointer before it becomes a void pointer, which can
            // no longer be adjusted.
            return static_cast<QAccessibleValueInterface *>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return slider()->fraction() * 100.0; }
    void setCurrentValue(const QVariant &value) override
    {
        const double percent = value.toDouble();
        // Clamping does not remove NaN, and rounding it to an integer gives no usable position.
        // Finite values are bounded: 150 acts as 100, and 50 becomes half the resolution. Signals
        // are not blocked here, so the change is reported through movedTo().
        if (std::isfinite(percent)) {
            slider()->setValue(int(std::lround(std::clamp(percent, 0.0, 100.0) / 100.0 * MaterialSlider::resolution)));
        }
    }
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 100.0 * step / MaterialSlider::resolution; }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled()) {
            names << increaseAction() << decreaseAction();
        }
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // triggerAction() does not check whether the slider is enabled, so this has to.
        if (!widget()->isEnabled()) {
            return;
        }
        if (actionName == increaseAction()) {
            slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        } else if (actionName == decreaseAction()) {
            slider()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        } else {
            QAccessibleWidget::doAction(actionName);
        }
    }

private:
    MaterialSlider *slider() const { return static_cast<MaterialSlider *>(widget()); }
};

QAccessibleInterface *sliderAccessible(const QString &className, QObject *object)
{
    // Qt offers objects of other classes to this factory too; a null result leaves them to other
    // factories or to Qt's own interfaces.
    if (className == QLatin1String(MaterialSlider::staticMetaObject.className()) && object->isWidgetType()) {
        return new MaterialSliderAccessible(static_cast<MaterialSlider *>(object));
    }
    return nullptr;
}
} // namespace

MaterialSlider::MaterialSlider(QWidget *parent)
    : QAbstractSlider(parent)
{
    // Factories apply to the whole process, so the first slider installs this one and later
    // sliders skip it.
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(sliderAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setOrientation(Qt::Horizontal);
    setRange(0, resolution);
    setSingleStep(step);
    // No more than one step per wheel notch, as with the keys.
    setPageStep(step);
    setCursor(Qt::PointingHandCursor);
    // Tab and a click give the slider focus, but turning the wheel over it does not.
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractSlider::valueChanged, this, [this] { emit movedTo(fraction()); });
}

void MaterialSlider::setFraction(double fraction)
{
    // NaN would pass through the clamp, so it and the infinities count as 0.
    const double bounded = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
    // Keeps a value set by the program from coming back to it as movedTo(). The repaint does not
    // rely on signals: QAbstractSlider asks for it itself.
    const QSignalBlocker quiet(this);
    setValue(int(std::lround(bounded * resolution)));
}

QSize MaterialSlider::sizeHint() const
{
    return {200, preferredHeight};
}

QSize MaterialSlider::minimumSizeHint() const
{
    return {int(stateLayerDiameter) * 2, preferredHeight};
}

// The handle's centre stays half a state layer inside the widget, so its halo is never cut.
qreal MaterialSlider::trackLeft() const
{
    return stateLayerDiameter / 2;
}

qreal MaterialSlider::trackRight() const
{
    // Below a width of 40 px the right end would fall to the left of the left end; the track then
    // shrinks to zero length instead.
    return std::max(trackLeft(), width() - stateLayerDiameter / 2);
}

int MaterialSlider::positionAt(qreal x) const
{
    // At a width of 200 the track runs from 20 to 180, so x = 100 gives 80 / 160 = 0.5 and x = 10
    // is held at 0. A track of zero length yields 0 rather than a division by zero.
    const qreal span = trackRight() - trackLeft();
    const double at = span <= 0 ? 0.0 : std::clamp((x - trackLeft()) / span, 0.0, 1.0);
    return int(std::lround(at * resolution));
}

void MaterialSlider::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centreY = height() / 2.0;
    const qreal handleX = trackLeft() + (trackRight() - trackLeft()) * fraction();
    const QPalette::ColorGroup group = isEnabled() ? QPalette::Active : QPalette::Disabled;
    const QColor active = palette().color(group, QPalette::Highlight);
    const QColor inactive = isEnabled() ? palette().color(QPalette::Button)
                                        : withOpacity(palette().color(group, QPalette::WindowText), 0.12);

    painter.setPen(Qt::NoPen);
    const qreal radius = trackHeight / 2;
    painter.setBrush(inactive);
    // Both parts reach 2 px past the ends of the handle's travel to make room for the rounded
    // caps. The active part is painted over the full inactive track.
    painter.drawRoundedRect(
        QRectF(QPointF(trackLeft() - radius, centreY - radius), QPointF(trackRight() + radius, centreY + radius)),
        radius, radius);
    painter.setBrush(active);
    painter.drawRoundedRect(
        QRectF(QPointF(trackLeft() - radius, centreY - radius), QPointF(handleX + radius, centreY + radius)), radius,
        radius);

    // From here the order is halo, shadow, handle, so the handle stays on top and keeps its plain
    // colour.
    const double layer = _interaction.layerOpacity(isSliderDown());
    if (isEnabled() && layer > 0) {
        painter.setBrush(withOpacity(active, layer));
        painter.drawEllipse(QPointF(handleX, centreY), stateLayerDiameter / 2, stateLayerDiameter / 2);
    }
    if (isEnabled()) {
        elevationShadow(
            painter, QRectF(handleX - handleDiameter / 2, centreY - handleDiameter / 2, handleDiameter, handleDiameter),
            handleDiameter / 2, 1);
    }
    painter.setBrush(isEnabled() ? active : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawEllipse(QPointF(handleX, centreY), handleDiameter / 2, handleDiameter / 2);
}

void MaterialSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractSlider::mousePressEvent(event);
        return;
    }
    // The slider must be down before it moves, because sliderMoved is emitted only while it is
    // down.
    setSliderDown(true);
    setSliderPosition(positionAt(event->position().x()));
    // A press exactly at the current position changes no value and so triggers no repaint, yet the
    // pressed layer has to appear.
    update();
}

void MaterialSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A drag with another button never set the slider down, so it is ignored.
    if (isSliderDown()) {
        setSliderPosition(positionAt(event->position().x()));
    }
}

void MaterialSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isSliderDown()) {
        // The last position is applied before the slider is let go, so whoever handles
        // sliderReleased already sees the final value.
        setSliderPosition(positionAt(event->position().x()));
        setSliderDown(false);
        update();
    }
}
