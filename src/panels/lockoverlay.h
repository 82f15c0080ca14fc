#pragma once

#include "core/httprequest.h"

#include <QCoroTask>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

// Lies over a sibling widget while it is locked: a rounded blur of the sibling with a white
// padlock in its centre. It takes every mouse event within its area.
class LockOverlay final : public QWidget {
    Q_OBJECT

public:
    static constexpr double blurSigma = 1.0;
    static constexpr int cornerRadius = 20;
    static constexpr int iconSize = 100;

    LockOverlay(QWidget *covered, QWidget *parent);

    // Renders the covered widget anew when the overlay is next painted.
    void refresh();
    // The blurred picture of the covered widget, as last blurred.
    QPixmap backdrop() const { return _backdrop; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderBackdrop();
    QCoro::Task<> blurBackdrop(QImage sharp);

    QPointer<QWidget> _covered;
    QPixmap _backdrop;
    // The newest rendering, shown until its blur arrives from the thread pool.
    QPixmap _sharpBackdrop;
    bool _backdropStale = true;
    // The blur under way; a newer rendering, and the overlay's end, drop it.
    RequestScope _blurring;
};
