#pragma once

#include "integrations/mprisservice.h"

#include <QCoroTask>
#include <QObject>

#include <functional>

class CoverPicture;
class Playback;
class StationStatus;
class WindowService;

// The desktop's media controls joined to the program: the playback's playing flag and volume,
// the station's title and moderator, and the file of the picture on air go out; play, stop,
// volume, raise and quit come in and are done the way the window's own controls do them.
class MediaControls final : public QObject {
    Q_OBJECT

public:
    using QuitFunction = std::function<void()>;

    MediaControls(QString desktopEntry, Playback &playback, WindowService &window, QuitFunction quit,
                  const QDBusConnection &connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    QCoro::Task<> publish() { return _service.publish(); }
    // The status whose title and moderator make the metadata, from now on.
    void followStatus(const StationStatus &status);
    // The picture on air whose file the media controls show, from now on.
    void followCover(const CoverPicture &cover);

    MprisService &service() { return _service; }

private:
    void showPlayback();
    void raise();

    MprisService _service;
    Playback &_playback;
    WindowService &_window;
    QuitFunction _quit;
};
