#include "app/windowstartup.h"
#include "platform/qtsettingsstore.h"
#include "platform/qturllauncher.h"
#include "platform/qtwindowservice.h"
#include "status/cstring.h"
#include "status/datahandler.h"
#include "ui/ui.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // 1. The settings store; QSettings has loaded once it is constructed.
    QtSettingsStore prefs;

    // 2. The view toolkit.
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VARNEL-RADIO"));
    QApplication::setApplicationName(QStringLiteral("player"));
    QApplication::setApplicationDisplayName(QStringLiteral("VARNEL-RADIO Player"));

    // 3. The audio back-end needs no start of its own: the radio player builds its Qt player
    //    right after the window's first frame.

    // 4. The window service.
    QtWindowService windowService;

    // 5.-7. The stored size, and the ready-to-show step, not waited for.
    startWindow(windowService, planWindowStartup(prefs));

    // 11. The status record.
    CString status([](CString &, const ChangeFlags &) {});

    // 12. The poller.
    DataHandler dataHandler(status);

    // 13. The root view.
    QtUrlLauncher urlLauncher;
    const auto onSettingsChanged = [&windowService](bool, bool minimizeOnClose) {
        windowService.setPreventClose(minimizeOnClose);
        Keys::_uiKey.currentState().minimizeOnClose = minimizeOnClose;
    };
    const auto closeCleanUp = []() -> QCoro::Task<> { co_return; };
    auto *ui = new UI(Keys::_uiKey, prefs, status, onSettingsChanged, windowService, urlLauncher, closeCleanUp);
    windowService.setContent(ui);

    // 16. The first status request goes out now, then one every 5 seconds.
    dataHandler.initDataHandler();

    return app.exec();
}
