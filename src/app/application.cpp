#include "app/application.h"

#include "app/autostartoption.h"
#include "app/buildsettings.h"
#include "app/commandline.h"
#include "app/firstframe.h"
#include "core/detached.h"
#include "core/displayname.h"
#include "core/logging.h"
#include "desktop/windowservice.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "storage/playersettings.h"
#include "ui/discordpanel.h"
#include "ui/mainview.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

Application::Station::Station(QNetworkAccessManager &network, Clock &clock, QString historyFolder)
    : address(BuildSettings::stationBaseUrl())
    , pictureStore(network, clock, OnAir::pictureBounds)
    , coverPicture(status, pictureStore, address.defaultPicture())
    , history(historyFolder)
    , favourites(std::move(historyFolder))
    , poll(status, network, address.statusEndpoint(), address.pictureFolder(), clock)
{
}

Application::DesktopParts::DesktopParts(const PlatformServices &services, PlayerSettings &prefs, Station &station,
                                        Playback &playback, const std::function<void()> &quit)
    : autostart({.applicationId = BuildSettings::applicationId(),
                 .displayName = applicationDisplayName,
                 .command = CommandLine::programName,
                 .executable = QCoreApplication::applicationFilePath()})
    , notificationHandler(services.toasts, prefs, station.coverPicture, services.clock)
    , toastDispatcher(notificationHandler, prefs, [&window = services.window] { return window.isActive(); })
    , systemTrayHandler(services.tray, services.window, quit)
    , mediaControls(BuildSettings::applicationId(), playback, services.window, quit)
    , discordHandler(BuildSettings::discordAppId())
    , sessionSignals({SIGTERM, SIGINT})
    , markOnAir(station.status, station.favourites)
{
}

Application::Application(PlayerSettings &prefs, const PlatformServices &services, WindowStart start)
    : _prefs(prefs)
    , _services(services)
{
    startWindow(start);
    buildStation();
    buildPlayback();
    buildDesktopParts();
    buildShutdown();
    connectStation();
    connectDesktop();
    connectEnd();
    buildRootView();
    startAfterFirstFrame(start);
}

// First: the window's ready-to-show step starts at once, on the event loop's first turn.
void Application::startWindow(WindowStart start)
{
    _windowPlacement =
        std::make_unique<WindowPlacement>(_services.window, _services.tray, _prefs, start, _services.clock);
}

void Application::buildStation()
{
    // The folder of the application's own name (set before this is made):
    // $XDG_DATA_HOME/VARNEL-RADIO/VARNEL-RADIO Player.
    _station = std::make_unique<Station>(_services.network, _services.clock,
                                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void Application::buildPlayback()
{
    _playback =
        std::make_unique<Playback>(_services.audioPlayer, _prefs, QUrl(BuildSettings::streamUrl()), _services.clock);
    _sleepTimer = std::make_unique<SleepTimer>(*_playback, _services.clock);
}

void Application::buildDesktopParts()
{
    _desktop = std::make_unique<DesktopParts>(_services, _prefs, *_station, *_playback, [this] { quit(); });
}

void Application::buildShutdown()
{
    _shutdown = std::make_unique<Shutdown>(
        _station->poll, *_playback, [this] { keepWindowState(); }, _services.window, _prefs,
        _desktop->notificationHandler, _station->coverPicture, _services.endRun);
}

void Application::connectStation()
{
    StationStatus &status = _station->status;
    // The presence is published once per answer that changes what it shows, before any toast.
    QObject::connect(&status, &StationStatus::changed, &status,
                     [this](const StationStatus &status, const ChangeFlags &changes) {
                         if (changes[ChangeFlags::Text] || changes[ChangeFlags::Moderator]) {
                             _desktop->discordHandler.updatePresence(status.text(), status.aktivermod());
                         }
                     });
    QObject::connect(&status, &StationStatus::changed, &_desktop->toastDispatcher, &ToastDispatcher::dispatch);
    // The moderator is the one of the same answer: the status stores all values before it
    // announces any.
    QObject::connect(&status, &StationStatus::textChanged, &_station->history,
                     [this](const QString &text) { _station->history.note(text, _station->status.aktivermod()); });
    _desktop->mediaControls.followStatus(status);
    _desktop->mediaControls.followCover(_station->coverPicture);
}

void Application::connectDesktop()
{
    // The desktop's light or dark preference is asked for at once and never waited for: the
    // window opens in the theme in force and follows the answer when it comes, as long as the
    // listener has not chosen a theme.
    QObject::connect(&_desktop->desktopAppearance, &DesktopAppearance::colorSchemeChanged, &_prefs,
                     [&prefs = _prefs](DesktopAppearance::ColorScheme scheme) {
                         prefs.darkmode.followDefault(scheme != DesktopAppearance::ColorScheme::light);
                     });
    startDetached(_desktop->desktopAppearance.start(), lcDbus());
    // A toast's actions bring the window back from wherever it is, also from the tray.
    NotificationHandler &toasts = _desktop->notificationHandler;
    QObject::connect(&toasts, &NotificationHandler::windowRequested, &toasts, [this] {
        _services.window.show();
        _services.window.focus();
    });
    QObject::connect(&toasts, &NotificationHandler::wunschRequested, &toasts, [this] {
        _services.window.show();
        _services.window.focus();
        if (_wunschbox) {
            _wunschbox->focusFirstField();
        }
    });
    QObject::connect(&_desktop->wakeWatcher, &WakeWatcher::woke, _playback.get(),
                     [this] { _playback->retryNow(QStringLiteral("the computer woke")); });
    QObject::connect(&_desktop->networkWatcher, &NetworkWatcher::online, _playback.get(),
                     [this] { _playback->retryNow(QStringLiteral("the network is back")); });
}

void Application::connectEnd()
{
    QObject::connect(&_desktop->sessionSignals, &UnixSignalWatcher::received, _shutdown.get(), [this] { quit(); });
    QObject::connect(_windowPlacement.get(), &WindowPlacement::closedForGood, _shutdown.get(), [this] { quit(); });
}

// The window's content: the root view and its panels, which follow what is connected above.
void Application::buildRootView()
{
    _mainView = new MainView(_prefs, _services.urlLauncher, QUrl(_station->address.base()), _services.clock);
    _onAir = new OnAir(_station->status, _services.urlLauncher, _station->coverPicture, _desktop->markOnAir,
                       BuildSettings::searchPrefix());
    _wunschbox = new Wunschbox(_station->status, _mainView->snackbarHost(), _services.network, _services.clock,
                               QUrl(_station->address.requestEndpoint()));
    _mainView->setOnAirPanel(_onAir);
    _mainView->setRadioPlayerPanel(new RadioPlayer(*_playback, *_sleepTimer, _mainView->snackbarHost()));
    _mainView->setDiscordPanel(
        new DiscordPanel(_prefs, _desktop->discordHandler, _station->status, _mainView->snackbarHost()));
    _mainView->setWunschboxPanel(_wunschbox);
    connectAutostartOption(_desktop->autostart, _mainView->settingsPanel(), _mainView->snackbarHost());

    QObject::connect(_mainView, &MainView::historyRequested, &_station->history, [this] { showHistory(); });
    QObject::connect(_onAir, &OnAir::historyRequested, &_station->history, [this] { showHistory(); });
    QObject::connect(_mainView, &MainView::quitRequested, _shutdown.get(), [this] { quit(); });
    // The window's keys for the stream do what the play button does.
    QObject::connect(_mainView, &MainView::playPauseRequested, _playback.get(),
                     [this] { startDetached(_playback->toggle(), lcAudio()); });
    QObject::connect(_mainView, &MainView::playRequested, _playback.get(),
                     [this] { startDetached(_playback->play(), lcAudio()); });
    QObject::connect(_mainView, &MainView::stopRequested, _playback.get(), [this] { _playback->stop(); });
}

// The window comes first: nothing it does not need runs before its first frame. The tray, the
// presence, the media controls, the listeners that bring a lost stream back and the first poll
// all start right after it; the audio player starts with the first press, or with the start
// when the listener asked for that. A window in the tray paints nothing, so they start on the
// turn after it was made ready.
void Application::startAfterFirstFrame(WindowStart start)
{
    _services.window.setContent(_mainView);
    const auto startRest = [this, discord = _prefs.discordAutoConnect.value(), play = _prefs.playOnStart.value()] {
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
    _station->poll.start();
    _station->history.load();
    if (play) {
        startDetached(_playback->play(), lcAudio());
    }
    try {
        _traySleepTimerMenu = std::make_unique<SleepTimerMenu>(*_sleepTimer);
        _desktop->systemTrayHandler.addAction(&_desktop->markOnAir);
        _desktop->systemTrayHandler.addSubmenu(_traySleepTimerMenu.get());
        _desktop->systemTrayHandler.initSystemTray();
    } catch (const std::exception &error) {
        qCWarning(lcUi) << "No tray icon:" << error.what();
    }
    _windowPlacement->settleStartInTray();
    // The built-in icon, wherever the program runs from and before any icon theme knows it (on
    // X11 the window manager shows it as _NET_WM_ICON; Wayland takes the app id's icon). Read
    // after the first frame, which it would otherwise hold up.
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/app_icon.ico")));
    if (discord) {
        // Without the presence library the program plays on without a presence; the handler
        // says why.
        _desktop->discordHandler.initDiscordHandler();
    }
    startDetached(_desktop->mediaControls.publish(), lcDbus());
    _desktop->wakeWatcher.start();
    _desktop->networkWatcher.start();
    _desktop->notificationHandler.sweepLeftoverPictures();
}

void Application::keepWindowState()
{
    _windowPlacement->keep();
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
    _station->history.load();
    if (!_historyWindow) {
        _historyWindow = new HistoryWindow(_station->history, _station->favourites, _station->status, _prefs,
                                           _services.urlLauncher, BuildSettings::searchPrefix(), _mainView);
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
