#pragma once

#include "ui/material/interactionstate.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

// A Material 3 filled icon button: a circle in the primary colour (QPalette::Highlight) with
// the icon in onPrimary (QPalette::HighlightedText), at least 40 px across.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QRectF circle() const;

    QString _iconName;
    int _iconSize = 24;
    std::optional<QColor> _fill;
    InteractionState _interaction{this};
};
