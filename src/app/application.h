#pragma once

#include "app/mediacontrols.h"
#include "app/shutdown.h"
#include "app/statusdispatcher.h"
#include "integrations/discordhandler.h"
#include "integrations/notificationhandler.h"
#include "integrations/systemtrayhandler.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "platform/dbustoastservice.h"
#include "platform/desktopappearance.h"
#include "platform/networkwatcher.h"
#include "platform/gstaudioplayer.h"
#include "platform/picturestore.h"
#include "platform/qttrayservice.h"
#include "platform/qturllauncher.h"
#include "platform/streamkeeper.h"
#include "platform/unixsignalwatcher.h"
#include "platform/wakewatcher.h"
#include "status/datahandler.h"
#include "status/stationaddress.h"
#include "status/stationstatus.h"
#include "ui/mainview.h"

#include <QNetworkAccessManager>
#include <QPointer>

class PlayerSettings;
class WindowService;

// The long-lived objects of one run: it creates them in start-up order, connects them, and
// holds them until the process ends.
class Application {
public:
    // Runs start-up from the notification handler on: the settings store is open and the
    // window's ready-to-show step has been started.
    Application(PlayerSettings &prefs, WindowService &windowService);

    // Takes the root view down first: its panels use the objects below.
    ~Application();

    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    MainView &mainView() { return *_mainView; }
    // The panels that follow the station; null once the window has gone.
    OnAir *onAir() const { return _onAir; }
    Wunschbox *wunschbox() const { return _wunschbox; }

    // Ends the program, the same way from every place that can end it.
    void quit() { _shutdown.start(); }

private:
    void fillPanelPlaces(PlayerSettings &prefs);
    void startServices(bool discord);
    // The window's last size and a volume that has not rested yet go into the settings.
    void keepWindowState();

    WindowService &_windowService;
    const StationAddress _station;
    // The one HTTP client: first, so it outlives every object that has requests under way.
    QNetworkAccessManager _network;
    // The moderators' pictures for the panel, the toasts and the media controls: before them all.
    PictureStore _pictures{_network, OnAir::pictureBounds};
    QtUrlLauncher _urlLauncher;
    GstAudioPlayer _audioPlayer;
    StreamKeeper _streamKeeper{_audioPlayer};
    WakeWatcher _wakeWatcher;
    DesktopAppearance _desktopAppearance;
    NetworkWatcher _networkWatcher;
    DBusToastService _toastService;
    NotificationHandler _notificationHandler;
    QtTrayService _trayService;
    SystemTrayHandler _systemTrayHandler;
    MediaControls _mediaControls;
    DiscordHandler _discordHandler;
    StationStatus _status;
    StatusDispatcher _statusDispatcher;
    DataHandler _dataHandler;
    // After the poll and the stream keeper, which it stops first.
    Shutdown _shutdown;
    UnixSignalWatcher _sessionSignals;
    QPointer<MainView> _mainView;
    QPointer<OnAir> _onAir;
    QPointer<Wunschbox> _wunschbox;
    QPointer<RadioPlayer> _radioPlayer;
};
