#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <optional>

// A Material 3 filled icon button: a circle in the primary colour (QPalette::Highlight) with
// the icon in onPrimary (QPalette::HighlightedText), at least 40 px across. While busy, an
// indeterminate progress ring in the primary colour turns around the circle. The standard kind
// has no container: the icon is drawn in onSurfaceVariant (QPalette::PlaceholderText), for an
// action beside content that must not draw the eye away from it.
class IconButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit IconButton(const QString &iconName, QWidget *parent = nullptr);

    void setIconName(const QString &iconName);
    QString iconName() const { return _iconName; }
    // Pixel size of the glyph (24 by default); the circle grows to keep 8 px around it.
    void setIconSize(int pixelSize);
    // Replaces the primary fill; the icon then takes black or white for contrast.
    void setFillColor(const QColor &color);
    void setStandard(bool standard);
    // Keeps room around the circle for the busy ring, so nothing moves when the ring shows.
    void setBusyRingReserved(bool reserved);
    // Shows the busy ring (within the reserved room) and turns it while the button is shown.
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }

    static constexpr int busyRingWidth = 3;
    static constexpr int busyRingGap = 2;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QRectF circle() const;
    int ringRoom() const;
    void paintBusyRing(QPainter &painter, const QRectF &shape) const;
    void updateSpin();

    QString _iconName;
    int _iconSize = 24;
    std::optional<QColor> _fill;
    bool _standard = false;
    bool _busyRingReserved = false;
    bool _busy = false;
    // Runs only while the ring is shown; each step repaints.
    QVariantAnimation _spin;
    InteractionState _interaction{this};
};
