#include "app/windowstartup.h"

#include "core/clock.h"
#include "storage/playersettings.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
constexpr QSize defaultWindowSize{800, 750};
// Room for a title bar and borders around the window, generous for the usual desktops.
constexpr QMargins frameAllowance{8, 40, 8, 8};
// The largest window X11 can make: a stored extent beyond it is none a window ever had.
constexpr double largestWindowExtent = 32767;

// A stored extent within [least, largest]; one no window could have had (zero, negative, not
// a number, beyond any screen) gives the default, which is the least.
int windowExtent(double stored, int least, int largest)
{
    const bool plausible = std::isfinite(stored) && stored >= 1 && stored <= largestWindowExtent;
    return plausible ? std::clamp(static_cast<int>(stored), least, largest) : least;
}
} // namespace

WindowStartupPlan planWindowStartup(const PlayerSettings &prefs, const QRect &available)
{
    const int unbounded = static_cast<int>(largestWindowExtent);
    const QSize room = available.isEmpty() ? QSize(unbounded, unbounded)
                                           : available.marginsRemoved(frameAllowance).size().expandedTo(QSize(1, 1));
    // The default size is also the least; both shrink to a smaller screen.
    const QSize least = defaultWindowSize.boundedTo(room);
    const double storedWidth = prefs.width.value();
    WindowStartupPlan plan;
    plan.options.size = QSize(windowExtent(storedWidth, least.width(), room.width()),
                              windowExtent(prefs.height.value(), least.height(), room.height()));
    plan.options.minimumSize = least;
    plan.options.background = QColor::fromRgba(0xFF000000);
    plan.options.centred = true;
    plan.options.frameAllowance = frameAllowance;
    // The shell stores 0 x 0 for a maximised window; -0 counts as 0 too.
    plan.maximizeAfterShow = storedWidth == 0.0;
    return plan;
}

void startWindow(WindowService &windowService, const WindowStartupPlan &plan, WindowStart start, Clock &clock)
{
    QPointer<WindowService> service(&windowService);
    if (start == WindowStart::inTray) {
        windowService.readyToShow(plan.options, [service, maximize = plan.maximizeAfterShow] {
            if (service && maximize) {
                service->maximizeWhenShown();
            }
        });
        return;
    }
    windowService.readyToShow(plan.options, [service, &clock, maximize = plan.maximizeAfterShow] {
        if (!service) {
            return;
        }
        service->show();
        service->focus();
        if (maximize) {
            // A timer owned by the service, not a suspended flow: a program that ends within
            // the delay leaves nothing waiting behind.
            Timer *delay = clock.timer(Timer::Kind::SingleShot).release();
            delay->setParent(service);
            QObject::connect(delay, &Timer::timeout, service, [service, delay] {
                delay->deleteLater();
                service->maximize();
            });
            delay->start(startMaximizeDelay);
        }
    });
}
