#include "app/windowstartup.h"

#include "platform/playersettings.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>

namespace {
constexpr QSize minimumWindowSize{800, 750};
constexpr std::chrono::milliseconds maximizeDelay{500};
constexpr double largestWindowExtent = QWIDGETSIZE_MAX;

int windowExtent(double stored, int minimum)
{
    return static_cast<int>(std::clamp(stored, double(minimum), largestWindowExtent));
}

} // namespace

WindowStartupPlan planWindowStartup(const PlayerSettings &prefs)
{
    const double storedWidth = prefs.width();
    const double storedHeight = prefs.height();
    WindowStartupPlan plan;
    plan.options.size = QSize(windowExtent(storedWidth, minimumWindowSize.width()),
                              windowExtent(storedHeight, minimumWindowSize.height()));
    plan.options.minimumSize = minimumWindowSize;
    plan.options.background = QColor::fromRgba(0xFF000000);
    plan.options.centred = true;
    // The shell stores 0 x 0 for a maximised window; -0 counts as 0 too.
    plan.maximizeAfterShow = storedWidth == 0.0;
    return plan;
}

void startWindow(WindowService &windowService, const WindowStartupPlan &plan)
{
    QPointer<WindowService> service(&windowService);
    windowService.readyToShow(plan.options, [service, maximize = plan.maximizeAfterShow] {
        if (!service) {
            return;
        }
        service->show();
        service->focus();
        if (maximize) {
            // A timer bound to the service, not a suspended flow: a program that ends within
            // the delay leaves nothing waiting behind.
            QTimer::singleShot(maximizeDelay, service, [service] { service->maximize(); });
        }
    });
}
