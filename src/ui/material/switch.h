#pragma once

#include "ui/material/interactionstate.h"

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>

// A Material 3 switch with an icon on its thumb. Colours default to the palette (on: thumb
// onPrimary over a primary track; off: thumb outline over a surface-container track with an
// outline) and can be fixed per state; the thumb slides over 200 ms.
class Switch final : public QWidget {
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    bool isChecked() const { return _checked; }
    // Moves the switch without animation and without emitting toggled.
    void setChecked(bool checked);

    void setThumbColors(const QColor &on, const QColor &off);
    void setTrackColors(const QColor &on, const QColor &off);
    void setTrackOutlineColors(const QColor &on, const QColor &off);
    void setThumbIcons(const QString &onIconName, const QString &offIconName);

    // Where the thumb's centre is drawn now (it moves while the switch animates).
    QPointF thumbCentre() const;
    // The middle of the track's end that the thumb does not cover in the given position.
    QPointF trackSample(bool checked) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The listener flipped the switch; carries the new position.
    void toggled(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct PerState {
        std::optional<QColor> on;
        std::optional<QColor> off;
    };

    QRectF trackRect() const;
    double position() const;
    void flipByListener();

    bool _checked = false;
    InteractionState _interaction{this, InteractionState::Press::Tracked};
    PerState _thumb;
    PerState _track;
    PerState _outline;
    QString _onIcon;
    QString _offIcon;
    QVariantAnimation _slide;
};
