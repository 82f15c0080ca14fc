#include "app/application.h"

#include "app/buildsettings.h"
#include "app/firstframe.h"
#include "panels/onair.h"
#include "panels/player.h"
#include "panels/wunschbox.h"
#include "platform/detached.h"
#include "platform/settingsstore.h"
#include "platform/windowservice.h"
#include "status/stationaddress.h"
#include "status/statusdispatcher.h"
#include "ui/discordUI.h"
#include "ui/ui.h"

#include <QCoreApplication>
#include <QScopeGuard>

Application::Application(SettingsStore &prefs, WindowService &windowService)
    : _windowService(windowService)
    , _toastService(BuildSettings::toastAppGuid())
    , _notificationHandler(_toastService)
    , _systemTrayHandler(_trayService, windowService)
    , _discordHandler(BuildSettings::discordAppId())
    , _status(StatusDispatcher(_discordHandler, _notificationHandler, Keys::_uiKey))
    , _dataHandler(_status)
    , _ui(new UI(
          Keys::_uiKey, prefs, _status,
          [this](bool notificationsEnabled, bool minimizeOnClose) {
              onSettingsChanged(notificationsEnabled, minimizeOnClose);
          },
          windowService, _urlLauncher,
          [this] { return cleanUpAndQuit(); }))
{
    fillPanelPlaces(prefs);
    windowService.setContent(_ui);
    // Building the Qt player takes a moment; it happens once the window's first frame is out.
    afterFirstFrame(*_ui, [this] { _audioPlayer.prepare(); });

    startDetached(_systemTrayHandler.initSystemTray(_notificationHandler));
    if (prefs.read(Setting::discord)) {
        // Without the presence library the program plays on without a presence.
        runDetached([this] { _discordHandler.initDiscordHanler(); });
    }
    _dataHandler.initDataHandler();
}

Application::~Application()
{
    delete _ui;
}

void Application::fillPanelPlaces(SettingsStore &prefs)
{
    _ui->setOnAirPanel(new OnAir(Keys::_onAirKey, _urlLauncher, BuildSettings::searchPrefix(),
                                 StationAddress::defaultPicture()));
    _ui->setRadioPlayerPanel(new RadioPlayer(prefs, _audioPlayer, QUrl(BuildSettings::streamUrl())));
    _ui->setDiscordPanel(new DiscordUI(prefs, _discordHandler, _status));
    _ui->setWunschboxPanel(
        new Wunschbox(Keys::_wunschboxKey, _ui->snackbarHost(), QUrl(StationAddress::requestEndpoint())));
}

QCoro::Task<> Application::cleanUpAndQuit()
{
    // The program ends once its window is closed for good, also when the clean-up fails.
    const auto quitAfterwards = qScopeGuard([] { QCoreApplication::quit(); });
    co_await _notificationHandler.deleteAllImages();
    co_await _notificationHandler.clear();
}

void Application::onSettingsChanged(bool notificationsEnabled, bool minimizeOnClose)
{
    _notificationHandler.enabled = notificationsEnabled;
    _windowService.setPreventClose(minimizeOnClose);
    Keys::_uiKey.currentState().minimizeOnClose = minimizeOnClose;
}
