/*
 * Delays an action until a widget's first paint, through a one-shot event filter.
 */
#include "app/firstframe.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {
class FirstPaintWatcher final : public QObject {
public:
    FirstPaintWatcher(QWidget &widget, std::function<void()> action)
        : QObject(&widget)
        , _action(std::move(action))
    {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // A second paint before the deferred delete must not queue the moved-out action again.
            watched->removeEventFilter(this);
            // The filter runs before the widget handles the paint, so the zero timer puts the
            // action after it; a widget destroyed first drops it.
            QTimer::singleShot(0, watched, std::move(_action));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> _action;
};
} // namespace

void afterFirstFrame(QWidget &widget, std::function<void()> action)
{
    // The widget is the parent and frees the watcher even if no paint comes.
    new FirstPaintWatcher(widget, std::move(action));
}
