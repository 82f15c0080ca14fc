#include "app/shutdown.h"

#include "core/detached.h"
#include "core/logging.h"
#include "desktop/windowservice.h"
#include "integrations/notificationhandler.h"
#include "playback/playback.h"
#include "station/coverpicture.h"
#include "station/datahandler.h"
#include "storage/playersettings.h"

#include <QCoreApplication>
#include <QScopeGuard>

Shutdown::Shutdown(DataHandler &poll, Playback &playback, KeepWindowState keepWindowState, WindowService &window,
                   PlayerSettings &prefs, NotificationHandler &notifications, CoverPicture &cover, QuitFunction quit,
                   QObject *parent)
    : QObject(parent)
    , _poll(poll)
    , _playback(playback)
    , _keepWindowState(std::move(keepWindowState))
    , _window(window)
    , _prefs(prefs)
    , _notifications(notifications)
    , _cover(cover)
    , _quit(quit ? std::move(quit) : QuitFunction([] { QCoreApplication::quit(); }))
{
}

void Shutdown::start()
{
    if (_started) {
        return;
    }
    _started = true;
    startDetached(run(), lcUi());
}

QCoro::Task<> Shutdown::run()
{
    // Every wait below is bounded (toast service calls time out), and the loop ends even when a
    // step fails; the failure is still logged.
    const QuitFunction quit = _quit;
    const auto quitAfterwards = qScopeGuard([quit] { quit(); });

    _poll.stop();
    // The sound ends and the audio player is freed here, whether or not the window still holds
    // the player's panel.
    _playback.release();
    _playback.storeVolume();
    if (_keepWindowState) {
        _keepWindowState();
    }
    _window.destroy();
    try {
        _prefs.flush();
    } catch (const std::exception &error) {
        qCWarning(lcSettings) << "The settings could not be saved:" << error.what();
    }
    _notifications.deleteAllImages();
    _cover.release();
    co_await _notifications.clear();
}
