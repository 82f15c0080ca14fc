/*
 * Paints a switch and moves its thumb between two ends. The base class holds the checked state,
 * while _slide holds where the thumb is drawn, from 0 (off) to 1 (on). A click goes through
 * nextCheckState and animates; setChecked goes through checkStateSet and jumps. position reads
 * _slide, and the thumb's place, its size and the blended colours all follow from that one number,
 * so they stay in step. Colours that were not set come from the palette at each paint.
 */
#include "ui/material/switch.h"

#include "ui/material/checkableaccessible.h"
#include "ui/material/materialicons.h"
#include "ui/material/materialpainting.h"

#include <QPainter>

namespace {
constexpr qreal trackWidth = 52;
constexpr qreal trackHeight = 32;
constexpr qreal outlineWidth = 2;
constexpr qreal stateLayer = 40;
// The state layer around the thumb reaches this far beyond the track's ends.
constexpr qreal overhang = (stateLayer - trackHeight) / 2;
constexpr qreal thumbOn = 24;
constexpr qreal thumbOff = 16;
constexpr qreal thumbOffWithIcon = 24;
constexpr qreal thumbPressed = 28;
constexpr int thumbIconPixels = 16;

// The switch is a check box to a screen reader, whose toggle action clicks it.
QAccessibleInterface *switchAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(Switch::staticMetaObject.className()) && object->isWidgetType()) {
        return new CheckableAccessible(static_cast<Switch *>(object));
    }
    return nullptr;
}
} // namespace

Switch::Switch(QWidget *parent)
    : QAbstractButton(parent)
{
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(switchAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled)
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    _slide.setDuration(200);
    _slide.setEasingCurve(QEasingCurve::OutCubic);
    // The values are doubles so that the animation interpolates fractions; equal ends put a new
    // switch at rest in the off position.
    _slide.setStartValue(0.0);
    _slide.setEndValue(0.0);
    connect(&_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// Qt calls this for setChecked and toggle, never for a click, which goes to nextCheckState.
void Switch::checkStateSet()
{
    const double end = isChecked() ? 1.0 : 0.0;
    // A slide still running from an earlier click would carry the thumb on to its old end. With
    // both ends equal, position gives the new state at once.
    _slide.stop();
    _slide.setStartValue(end);
    _slide.setEndValue(end);
    update();
}

void Switch::nextCheckState()
{
    // Taken before the stop, after which position would give the end of the old slide. A second
    // click while the thumb is at 0.6 thus starts back from 0.6 without a jump.
    const double from = position();
    QAbstractButton::nextCheckState();
    _slide.stop();
    _slide.setStartValue(from);
    // The state is read after the base call has flipped it; toggled listeners have run by then
    // too.
    _slide.setEndValue(isChecked() ? 1.0 : 0.0);
    _slide.start();
}

void Switch::setThumbColors(const QColor &on, const QColor &off)
{
    // From here on both states have a colour of their own and no longer follow the palette.
    _thumb = {on, off};
    update();
}

void Switch::setTrackColors(const QColor &on, const QColor &off)
{
    _track = {on, off};
    update();
}

void Switch::setTrackOutlineColors(const QColor &on, const QColor &off)
{
    _outline = {on, off};
    update();
}

void Switch::setThumbIcons(const QString &onIconName, const QString &offIconName)
{
    _onIcon = onIconName;
    _offIcon = offIconName;
    update();
}

QSize Switch::sizeHint() const
{
    // 52 + 2 * 4 = 60 wide and 40 high, just enough for the state layer at either end.
    return {int(trackWidth + 2 * overhang), int(stateLayer)};
}

QSize Switch::minimumSizeHint() const
{
    return sizeHint();
}

QRectF Switch::trackRect() const
{
    QRectF track(0, 0, trackWidth, trackHeight);
    track.moveCenter(QRectF(rect()).center());
    return track;
}

double Switch::position() const
{
    // At rest the end value is the truth, as the current value belongs to a running slide.
    return _slide.state() == QAbstractAnimation::Running ? _slide.currentValue().toDouble()
                                                         : _slide.endValue().toDouble();
}

QPointF Switch::thumbCentre() const
{
    const QRectF track = trackRect();
    // The thumb's centre stays half a track height from each end. In a 60 px widget the track
    // spans 4 to 56, so the centre runs from 20 to 40 and is at 30 halfway.
    const qreal left = track.left() + trackHeight / 2;
    const qreal right = track.right() - trackHeight / 2;
    return {left + (right - left) * position(), track.center().y()};
}

QPointF Switch::trackSample(bool checked) const
{
    // The uncovered end lies opposite the thumb, between the thumb's edge and the outline.
    const QRectF track = trackRect();
    return checked ? QPointF(track.left() + 8, track.center().y()) : QPointF(track.right() - 8, track.center().y());
}

void Switch::paintEvent(QPaintEvent *)
{
    using namespace MaterialPaint;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double t = position();
    const QPalette &p = palette();
    const QColor thumb =
        mix(_thumb.off.value_or(p.color(QPalette::Mid)), _thumb.on.value_or(p.color(QPalette::HighlightedText)), t);
    const QColor track =
        mix(_track.off.value_or(p.color(QPalette::Button)), _track.on.value_or(p.color(QPalette::Highlight)), t);
    // With no colour set for it, a selected switch has no outline: the default is transparent, and
    // the alpha test below then skips the stroke.
    const QColor outline = mix(_outline.off.value_or(p.color(QPalette::Mid)), _outline.on.value_or(Qt::transparent), t);
    // On the palette's own onPrimary thumb the icon takes the primary colour; on a thumb of a
    // chosen colour it takes onPrimary, the default icon colour of a selected switch.
    const QColor iconOn = _thumb.on ? p.color(QPalette::HighlightedText) : p.color(QPalette::Highlight);
    const QColor icon = mix(p.color(QPalette::Button), iconOn, t);

    const QRectF trackArea = trackRect();
    // Set once, this dims everything drawn after it.
    painter.setOpacity(isEnabled() ? 1.0 : 0.38);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(trackArea, trackHeight / 2, trackHeight / 2);
    if (outline.alpha() > 0) {
        painter.setPen(QPen(outline, outlineWidth));
        painter.setBrush(Qt::NoBrush);
        // The stroke is centred on its path, so the path moves in by 1 px to keep the outline
        // inside the track's edge.
        const QRectF inner =
            trackArea.adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2);
        painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        painter.setPen(Qt::NoPen);
    }

    const QPointF centre = thumbCentre();
    const double layer = _interaction.layerOpacity(isDown());
    if (isEnabled() && layer > 0) {
        painter.setBrush(withOpacity(isChecked() ? track : p.color(QPalette::WindowText), layer));
        painter.drawEllipse(centre, stateLayer / 2, stateLayer / 2);
    }

    // The icon changes at the halfway point. As the slide starts fast, that is about 41 ms into a
    // full one of 200 ms.
    const QString iconName = t >= 0.5 ? _onIcon : _offIcon;
    const qreal offDiameter = _offIcon.isEmpty() ? thumbOff : thumbOffWithIcon;
    // Without an off icon the thumb grows from 16 to 24 and measures 20 at t = 0.5; with one it
    // stays at 24. While pressed it is 28 wherever it stands.
    const qreal diameter = isDown() ? thumbPressed : offDiameter + (thumbOn - offDiameter) * t;
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);

    if (!iconName.isEmpty()) {
        painter.setPen(icon);
        painter.setFont(materialIconFont(thumbIconPixels));
        painter.drawText(QRectF(centre.x() - diameter / 2, centre.y() - diameter / 2, diameter, diameter),
                         Qt::AlignCenter, materialIcon(iconName));
    }
}
