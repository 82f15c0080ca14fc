#pragma once

#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "integrations/systemtray.h"
#include "platform/dbustoastservice.h"
#include "platform/qtaudioplayer.h"
#include "platform/qttrayservice.h"
#include "platform/qturllauncher.h"
#include "status/cstring.h"
#include "status/datahandler.h"
#include "ui/ui.h"

#include <QPointer>

class SettingsStore;
class WindowService;

// The long-lived objects of one run, created and connected in start-up order; they live until
// the process ends.
class Application {
public:
    // Runs start-up from the notification handler on: the settings store is open and the
    // window's ready-to-show step has been started.
    Application(SettingsStore &prefs, WindowService &windowService);

    // Takes the root view down first: its panels use the objects below.
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    UI &ui() { return *_ui; }

private:
    void onSettingsChanged(bool notificationsEnabled, bool minimizeOnClose);
    void fillPanelPlaces(SettingsStore &prefs);
    QCoro::Task<> cleanUpAndQuit();

    WindowService &_windowService;
    QtUrlLauncher _urlLauncher;
    QtAudioPlayer _audioPlayer;
    DBusToastService _toastService;
    NotificationHandler _notificationHandler;
    QtTrayService _trayService;
    SystemTrayHandler _systemTrayHandler;
    DiscordHandler _discordHandler;
    CString _status;
    DataHandler _dataHandler;
    QPointer<UI> _ui;
};
