#pragma once

#include "app/mediacontrols.h"
#include "app/shutdown.h"
#include "app/statusdispatcher.h"
#include "app/windowplacement.h"
#include "app/windowstartup.h"
#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "integrations/systemtrayhandler.h"
#include "panels/historywindow.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "desktop/autostartentry.h"
#include "desktop/desktopappearance.h"
#include "desktop/networkwatcher.h"
#include "station/picturestore.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "desktop/unixsignalwatcher.h"
#include "desktop/wakewatcher.h"
#include "station/datahandler.h"
#include "station/stationaddress.h"
#include "station/stationstatus.h"
#include "station/favourites.h"
#include "station/titlehistory.h"
#include "ui/mainview.h"
#include "ui/sleeptimermenu.h"

#include <QCoreApplication>
#include <QPointer>

#include <functional>
#include <memory>

class AudioPlayer;
class Clock;
class PlayerSettings;
class QNetworkAccessManager;
class ToastService;
class TrayService;
class UrlLauncher;
class WindowService;

// The platform services a run is built on: main passes the desktop's, tests pass fakes where the
// test is about the program's own logic. They outlive the Application.
struct PlatformServices {
    AudioPlayer &audioPlayer;
    ToastService &toasts;
    TrayService &tray;
    WindowService &window;
    UrlLauncher &urlLauncher;
    // Times the stream's reconnects, its stall watch and the volume's rest.
    Clock &clock;
    // The one HTTP client; every object with requests under way goes before it.
    QNetworkAccessManager &network;
    // The run's last step, once the clean-up is done: the event loop's end. Tests watch the end
    // here instead of ending their own loop.
    std::function<void()> endRun = [] { QCoreApplication::quit(); };
};

// The long-lived objects of one run: it creates them in start-up order, connects them, and
// holds them until the process ends.
class Application {
public:
    // Runs start-up from the window on: the settings store is open; the window's ready-to-show
    // step is started first, then everything else is built around it. A start in the tray
    // shows no window where a tray holds the program's icon, and a minimised one elsewhere.
    Application(PlayerSettings &prefs, const PlatformServices &services, WindowStart start = WindowStart::shown);

    // Takes the root view down first: its panels use the objects below.
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    MainView &mainView() { return *_mainView; }
    // The station's status as the last answer left it.
    StationStatus &status() { return _status; }
    Playback &playback() { return _playback; }
    SleepTimer &sleepTimer() { return _sleepTimer; }
    // The titles played, newest first, as the status brought them; kept across starts.
    TitleHistory &history() { return _history; }
    Favourites &favourites() { return _favourites; }
    // "Zuletzt gespielt", made the first time it is asked for; null before that.
    HistoryWindow *historyWindow() const { return _historyWindow; }
    // Shows "Zuletzt gespielt" (the on-air panel's button, Ctrl+H).
    void showHistory();
    // The panels that follow the station; null once the window has gone.
    OnAir *onAir() const { return _onAir; }
    Wunschbox *wunschbox() const { return _wunschbox; }

    // Ends the program, the same way from every place that can end it.
    void quit() { _shutdown.start(); }

private:
    void fillPanelPlaces();
    void startServices(bool discord, bool play);
    // The window's placement goes into the settings.
    void keepWindowState();

    PlayerSettings &_prefs;
    const PlatformServices _services;
    // First: it starts the window's ready-to-show step, on the event loop's first turn.
    WindowPlacement _windowPlacement;
    const StationAddress _station;
    // The moderators' pictures for the panel, the toasts and the media controls: before them all.
    PictureStore _pictures;
    // Play, stop, reconnects and the volume, for every control that acts on the stream.
    Playback _playback;
    // "Schlaftimer", from the window and the tray; the tray's menu is made with the tray.
    SleepTimer _sleepTimer;
    std::unique_ptr<SleepTimerMenu> _traySleepTimerMenu;
    WakeWatcher _wakeWatcher;
    DesktopAppearance _desktopAppearance;
    NetworkWatcher _networkWatcher;
    AutostartEntry _autostart;
    NotificationHandler _notificationHandler;
    SystemTrayHandler _systemTrayHandler;
    MediaControls _mediaControls;
    DiscordHandler _discordHandler;
    StationStatus _status;
    StatusDispatcher _statusDispatcher;
    TitleHistory _history;
    // The titles the listener marked, beside the history.
    Favourites _favourites;
    DataHandler _dataHandler;
    // After the poll and the playback, which it stops and releases first.
    Shutdown _shutdown;
    UnixSignalWatcher _sessionSignals;
    QPointer<MainView> _mainView;
    QPointer<OnAir> _onAir;
    QPointer<Wunschbox> _wunschbox;
    // A window of the root view's: it goes with it.
    QPointer<HistoryWindow> _historyWindow;
};
