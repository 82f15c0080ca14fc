#pragma once

#include "app/mediacontrols.h"
#include "app/platformservices.h"
#include "app/shutdown.h"
#include "app/toastdispatcher.h"
#include "app/windowplacement.h"
#include "app/windowstartup.h"
#include "desktop/autostartentry.h"
#include "desktop/desktopappearance.h"
#include "desktop/networkwatcher.h"
#include "desktop/unixsignalwatcher.h"
#include "desktop/wakewatcher.h"
#include "integrations/discordhandler.h"
#include "integrations/markonairaction.h"
#include "integrations/notificationhandler.h"
#include "integrations/systemtrayhandler.h"
#include "panels/historywindow.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "station/coverpicture.h"
#include "station/datahandler.h"
#include "station/favourites.h"
#include "station/picturestore.h"
#include "station/stationaddress.h"
#include "station/stationstatus.h"
#include "station/titlehistory.h"
#include "ui/mainview.h"
#include "ui/sleeptimermenu.h"

#include <QPointer>

#include <memory>

class PlayerSettings;

// The long-lived objects of one run: it builds them step by step in start-up order, connects
// them, and holds them until the process ends.
class Application {
public:
    // Runs start-up from the window on: the settings store is open. The steps, in this order:
    // the window's ready-to-show step starts; the station, the playback, the parts that face the
    // desktop and the program's end are built and connected; the root view with its panels
    // becomes the window's content; what the window does not need starts after its first frame.
    // A start in the tray shows no window where a tray holds the program's icon, and a minimised
    // one elsewhere.
    Application(PlayerSettings &prefs, const PlatformServices &services, WindowStart start = WindowStart::shown);

    // Takes the root view down first: its panels use the objects below. The rest goes in the
    // reverse order of the steps, the window's placement last.
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    MainView &mainView() { return *_mainView; }
    // The station's status as the last answer left it.
    StationStatus &status() { return _station->status; }
    Playback &playback() { return *_playback; }
    SleepTimer &sleepTimer() { return *_sleepTimer; }
    // The titles played, newest first, as the status brought them; kept across starts.
    TitleHistory &history() { return _station->history; }
    Favourites &favourites() { return _station->favourites; }
    // "Zuletzt gespielt", made the first time it is asked for; null before that.
    HistoryWindow *historyWindow() const { return _historyWindow; }
    // Shows "Zuletzt gespielt" (the on-air panel's button, Ctrl+H).
    void showHistory();
    // The panels that follow the station; null once the window has gone.
    OnAir *onAir() const { return _onAir; }
    Wunschbox *wunschbox() const { return _wunschbox; }

    // Ends the program, the same way from every place that can end it.
    void quit() { _shutdown->start(); }

private:
    // What the program knows of the station: its addresses, the status and its poll, the
    // moderators' pictures and the one on air, the titles played and those the listener marked.
    struct Station {
        Station(QNetworkAccessManager &network, Clock &clock, QString historyFolder);

        const StationAddress address;
        // The moderators' pictures, fetched and decoded once: before all who want them.
        PictureStore pictureStore;
        StationStatus status;
        CoverPicture coverPicture;
        TitleHistory history;
        Favourites favourites;
        DataHandler poll;
    };

    // The parts that face the desktop: the toasts and what decides them, the tray's menu, the
    // media controls, the presence, the autostart entry, and the watchers of the desktop's
    // theme, the computer's sleep, the network and the session's end.
    struct DesktopParts {
        DesktopParts(const PlatformServices &services, PlayerSettings &prefs, Station &station, Playback &playback,
                     const std::function<void()> &quit);

        WakeWatcher wakeWatcher;
        DesktopAppearance desktopAppearance;
        NetworkWatcher networkWatcher;
        AutostartEntry autostart;
        NotificationHandler notificationHandler;
        ToastDispatcher toastDispatcher;
        SystemTrayHandler systemTrayHandler;
        MediaControls mediaControls;
        DiscordHandler discordHandler;
        UnixSignalWatcher sessionSignals;
        // "Titel merken", for the tray's menu and the on-air panel.
        MarkOnAirAction markOnAir;
    };

    // The steps of start-up, in their order.
    void startWindow(WindowStart start);
    void buildStation();
    void buildPlayback();
    void buildDesktopParts();
    void buildShutdown();
    void connectStation();
    void connectDesktop();
    void connectEnd();
    void buildRootView();
    void startAfterFirstFrame(WindowStart start);

    // What starts after the window's first frame: the poll, the tray, the presence, the media
    // controls, the watchers; the stream when the listener asked for it.
    void startServices(bool discord, bool play);
    // The window's placement goes into the settings.
    void keepWindowState();

    PlayerSettings &_prefs;
    const PlatformServices _services;
    // Made by the steps in this order, and taken down in the reverse order.
    std::unique_ptr<WindowPlacement> _windowPlacement;
    std::unique_ptr<Station> _station;
    // Play, stop, reconnects and the volume, for every control that acts on the stream.
    std::unique_ptr<Playback> _playback;
    // "Schlaftimer", from the window and the tray.
    std::unique_ptr<SleepTimer> _sleepTimer;
    std::unique_ptr<DesktopParts> _desktop;
    // The tray's "Schlaftimer", made with the tray after the first frame.
    std::unique_ptr<SleepTimerMenu> _traySleepTimerMenu;
    // After the poll and the playback, which it stops and releases first.
    std::unique_ptr<Shutdown> _shutdown;
    QPointer<MainView> _mainView;
    QPointer<OnAir> _onAir;
    QPointer<Wunschbox> _wunschbox;
    // A window of the root view's: it goes with it.
    QPointer<HistoryWindow> _historyWindow;
};
