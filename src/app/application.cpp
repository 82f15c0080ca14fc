#include "app/application.h"

#include "app/autostartoption.h"
#include "app/buildsettings.h"
#include "app/commandline.h"
#include "app/firstframe.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "core/detached.h"
#include "core/logging.h"
#include "storage/playersettings.h"
#include "desktop/windowservice.h"
#include "ui/discordpanel.h"
#include "ui/mainview.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

Application::Application(PlayerSettings &prefs, const PlatformServices &services, WindowStart start)
    : _prefs(prefs)
    , _services(services)
    , _windowPlacement(services.window, services.tray, prefs, start)
    , _station(BuildSettings::stationBaseUrl())
    , _pictures(services.network, OnAir::pictureBounds)
    , _playback(services.audioPlayer, prefs, QUrl(BuildSettings::streamUrl()), services.clock)
    , _sleepTimer(_playback, services.clock)
    , _autostart({.applicationId = BuildSettings::applicationId(),
                  .displayName = MainView::title,
                  .command = CommandLine::programName,
                  .executable = QCoreApplication::applicationFilePath()})
    , _notificationHandler(services.toasts, prefs, _pictures)
    , _systemTrayHandler(services.tray, services.window, [this] { quit(); })
    , _mediaControls(BuildSettings::applicationId(), _playback, services.window, [this] { quit(); })
    , _discordHandler(BuildSettings::discordAppId())
    , _statusDispatcher(_notificationHandler)
    // The folder of the application's own name (set before this is made):
    // $XDG_DATA_HOME/VARNEL-RADIO/VARNEL-RADIO Player.
    , _history(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , _favourites(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , _dataHandler(_status, services.network, _station.statusEndpoint(), _station.pictureFolder())
    , _shutdown(_dataHandler, _playback, [this] { keepWindowState(); }, services.window, prefs,
                _notificationHandler, services.endRun)
    , _sessionSignals({SIGTERM, SIGINT})
    , _mainView(new MainView(prefs, services.urlLauncher, QUrl(_station.base())))
{
    // The desktop's light or dark preference is asked for at once and never waited for: the
    // window opens in the theme in force and follows the answer when it comes, as long as the
    // listener has not chosen a theme.
    QObject::connect(&_desktopAppearance, &DesktopAppearance::colorSchemeChanged, &prefs,
                     [&prefs](DesktopAppearance::ColorScheme scheme) {
                         prefs.followDesktopDarkmode(scheme != DesktopAppearance::ColorScheme::light);
                     });
    startDetached(_desktopAppearance.start(), lcDbus());
    QObject::connect(&_sessionSignals, &UnixSignalWatcher::received, &_shutdown, [this] { quit(); });
    QObject::connect(&_windowPlacement, &WindowPlacement::closedForGood, &_shutdown, [this] { quit(); });
    // The presence is published once per answer that changes what it shows, before any toast.
    QObject::connect(&_status, &StationStatus::changed, &_status,
                     [this](const StationStatus &status, const ChangeFlags &changes) {
                         if (changes[ChangeFlags::Text] || changes[ChangeFlags::Moderator]) {
                             _discordHandler.updatePresence(status.text(), status.aktivermod());
                         }
                     });
    QObject::connect(&_status, &StationStatus::changed, &_statusDispatcher, &StatusDispatcher::dispatch);
    // The moderator is the one of the same answer: the status stores all values before it
    // announces any.
    QObject::connect(&_status, &StationStatus::textChanged, &_history,
                     [this](const QString &text) { _history.note(text, _status.aktivermod()); });
    QObject::connect(_mainView, &MainView::historyRequested, &_history, [this] { showHistory(); });
    QObject::connect(_mainView, &MainView::quitRequested, &_shutdown, [this] { quit(); });
    _mediaControls.followStatus(_status);
    // A toast's actions bring the window back from wherever it is, also from the tray.
    QObject::connect(&_notificationHandler, &NotificationHandler::windowRequested, &_notificationHandler, [this] {
        _services.window.show();
        _services.window.focus();
    });
    QObject::connect(&_notificationHandler, &NotificationHandler::wunschRequested, &_notificationHandler, [this] {
        _services.window.show();
        _services.window.focus();
        if (_wunschbox) {
            _wunschbox->focusFirstField();
        }
    });
    QObject::connect(&_wakeWatcher, &WakeWatcher::woke, &_playback,
                     [this] { _playback.retryNow(QStringLiteral("the computer woke")); });
    QObject::connect(&_networkWatcher, &NetworkWatcher::online, &_playback,
                     [this] { _playback.retryNow(QStringLiteral("the network is back")); });
    fillPanelPlaces();
    _services.window.setContent(_mainView);
    // The window comes first: nothing it does not need runs before its first frame. The tray,
    // the presence, the media controls, the listeners that bring a lost stream back and the
    // first poll all start right after it; the audio player starts with the first press, or
    // with the start when the listener asked for that. A window in the tray paints nothing, so
    // they start on the turn after it was made ready.
    const auto startRest = [this, discord = prefs.discordAutoConnect(), play = prefs.playOnStart()] {
        startServices(discord, play);
    };
    if (start == WindowStart::inTray) {
        QTimer::singleShot(0, _mainView, startRest);
    } else {
        afterFirstFrame(*_mainView, startRest);
    }
}

void Application::startServices(bool discord, bool play)
{
    // The first poll goes out first: its answer travels while the rest is built.
    _dataHandler.initDataHandler();
    _history.load();
    if (play) {
        startDetached(_playback.play(), lcAudio());
    }
    try {
        _traySleepTimerMenu = std::make_unique<SleepTimerMenu>(_sleepTimer);
        _systemTrayHandler.addSubmenu(_traySleepTimerMenu.get());
        _systemTrayHandler.initSystemTray();
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "No tray icon:" << error.what();
    }
    _windowPlacement.settleStartInTray();
    // The built-in icon, wherever the program runs from and before any icon theme knows it (on
    // X11 the window manager shows it as _NET_WM_ICON; Wayland takes the app id's icon). Read
    // after the first frame, which it would otherwise hold up.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app_icon.ico")));
    if (discord) {
        // Without the presence library the program plays on without a presence; the handler
        // says why.
        _discordHandler.initDiscordHandler();
    }
    startDetached(_mediaControls.publish(), lcDbus());
    _wakeWatcher.start();
    _networkWatcher.start();
    _notificationHandler.sweepLeftoverPictures();
}

void Application::keepWindowState()
{
    _windowPlacement.keep();
}

Application::~Application()
{
    delete _mainView;
}

void Application::showHistory()
{
    if (!_mainView) {
        return;
    }
    _history.load();
    if (!_historyWindow) {
        _historyWindow = new HistoryWindow(_history, _favourites, _status, _prefs, _services.urlLauncher,
                                           BuildSettings::searchPrefix(), _mainView);
        // The wish goes to the request box in the main window, which comes forward for it.
        QObject::connect(_historyWindow, &HistoryWindow::wishRequested, _mainView, [this](const QString &title) {
            _services.window.show();
            _services.window.focus();
            if (_wunschbox) {
                _wunschbox->wish(title);
            }
        });
    }
    _historyWindow->present();
}

void Application::fillPanelPlaces()
{
    PlayerSettings &prefs = _prefs;
    _onAir = new OnAir(_status, _services.urlLauncher, _pictures, BuildSettings::searchPrefix(),
                       _station.defaultPicture());
    _wunschbox = new Wunschbox(_status, _mainView->snackbarHost(), _services.network, QUrl(_station.requestEndpoint()));
    _mainView->setOnAirPanel(_onAir);
    QObject::connect(_onAir, &OnAir::historyRequested, &_history, [this] { showHistory(); });
    _mainView->setRadioPlayerPanel(new RadioPlayer(_playback, _sleepTimer, _mainView->snackbarHost()));
    _mainView->setDiscordPanel(new DiscordPanel(prefs, _discordHandler, _status, _mainView->snackbarHost()));
    _mainView->setWunschboxPanel(_wunschbox);
    connectAutostartOption(_autostart, _mainView->settingsPanel(), _mainView->snackbarHost());
    // The media controls show the moderator's picture from a file of ours.
    QObject::connect(_onAir, &OnAir::pictureChanged, &_mediaControls, [this](const QImage &, const QByteArray &smallPng) {
        const QString file = _notificationHandler.keepCoverPicture(smallPng);
        _mediaControls.service().setArtUrl(file.isEmpty() ? QUrl() : QUrl::fromLocalFile(file));
    });

    // The window's keys for the stream do what the play button does.
    QObject::connect(_mainView, &MainView::playPauseRequested, &_playback,
                     [this] { startDetached(_playback.toggle(), lcAudio()); });
    QObject::connect(_mainView, &MainView::playRequested, &_playback,
                     [this] { startDetached(_playback.play(), lcAudio()); });
    QObject::connect(_mainView, &MainView::stopRequested, &_playback, [this] { _playback.stop(); });
}
