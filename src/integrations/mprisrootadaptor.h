/*
 * Describes the player to D-Bus clients, mostly through constant getters, with the desktop entry
 * read from the service and the two calls handed to it.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>

class MprisService;

// The interface org.mpris.MediaPlayer2: who the player is and what the desktop may do with it.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)

public:
    // The service becomes the QObject parent, through which QtDBus finds the adaptor and which
    // deletes it, so it must be created with new.
    explicit MprisRootAdaptor(MprisService &service);

    // Clients take this and canRaise() as leave to call Quit() and Raise(), so the answers and the
    // slots must change together.
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return false; }
    bool fullscreen() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    // The player opens nothing but its own stream.
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    MprisService &_service;
};
