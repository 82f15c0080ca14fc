#pragma once

#include "core/clock.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQueue>

#include <chrono>
#include <memory>
#include <optional>

class Snackbar;
class QWidget;

// Transient one-line messages along the bottom edge of a widget, one at a time: a message
// shown while another is visible waits in a queue until that one is gone. Only the message
// itself covers the content beneath.
class SnackbarHost final : public QObject {
    Q_OBJECT

public:
    // A message's time runs on the clock.
    SnackbarHost(QWidget *overlayParent, Clock &clock);
    ~SnackbarHost() override;

    // Queues a message; without a background it takes the palette's inverse surface
    // (QPalette::ToolTipBase).
    void show(const QString &text, std::chrono::milliseconds duration, std::optional<QColor> background = {});
    // Takes the visible message away at once; the next queued one then shows.
    void removeCurrent();
    // The visible message's text, empty when none is shown.
    QString currentText() const;
    // The visible message's widget, or nullptr.
    QWidget *currentWidget() const;

    // Gap between the message and the parent's bottom edge, and its least side margin.
    static constexpr int margin = 16;

signals:
    void currentChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Message {
        QString text;
        std::chrono::milliseconds duration;
        std::optional<QColor> background;
    };

    void showNext();
    void place();

    QPointer<QWidget> _parent;
    QQueue<Message> _queue;
    QPointer<Snackbar> _current;
    const std::unique_ptr<Timer> _timeout;
};
