#include "app/windowstartup.h"

#include "platform/detached.h"
#include "platform/logging.h"
#include "platform/playersettings.h"

#include <QCoroTimer>
#include <QPointer>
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

QCoro::Task<> afterShow(QPointer<WindowService> windowService, bool maximize)
{
    windowService->show();
    windowService->focus();
    co_await QCoro::sleepFor(maximizeDelay);
    if (maximize && windowService) {
        windowService->maximize();
    }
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
        if (service) {
            startDetached(afterShow(service, maximize), lcUi());
        }
    });
}
