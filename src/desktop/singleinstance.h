#pragma once

#include "desktop/busname.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>

class WindowService;
struct LaunchActivation;

// One running program per session, the freedesktop way: the first start holds the application
// id as its bus name and serves org.freedesktop.Application; a later start finds the name
// taken, asks the holder to come forward (Activate) and ends.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Start {
        // This start holds the name; later starts reach it through `activated`.
        First,
        // Another instance took the activation: this start ends.
        Forwarded,
        // No bus, no name and no instance to hand over to: this start runs on its own.
        Alone,
    };

    // The running instance answers from its event loop, which may still be starting up.
    static constexpr std::chrono::milliseconds activateTimeout{5000};

    explicit SingleInstance(QString applicationId, const QDBusConnection &connection = QDBusConnection::sessionBus(),
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Runs before the event loop and may end the process, so it waits for its two calls: the
    // bus's answer to the name, and the running instance's to Activate, with a short timeout.
    // A start that finds the program running hands it launchData, Activate's platform_data.
    Start claim(const QVariantMap &launchData = {});

    // From now on an activation shows the window, also when it is hidden in the tray, and
    // gives it the focus with the launch's token.
    void showOnActivation(WindowService &window);

    // "/" and the id with dots as slashes, as the freedesktop rules derive it.
    static QString objectPathFor(const QString &applicationId);

    // Activate's platform_data for this start: the activation token and the startup id the
    // desktop passed in the environment. Read before the toolkit starts: Qt's X11 platform
    // takes DESKTOP_STARTUP_ID out of the environment.
    static QVariantMap platformDataFromEnvironment();

    // The ids an activation's platform_data carries. One that is no string, holds a control
    // character or is longer than any launcher writes is left out: it goes on to the
    // X server and the compositor, and a Wayland message too long kills the connection.
    static LaunchActivation launchFrom(const QVariantMap &platformData);
    static constexpr qsizetype maxLaunchIdLength = 1024;

signals:
    // A later start (or the desktop) asked this one to come forward.
    void activated(const QVariantMap &platformData);

private:
    bool activateRunningInstance(const QVariantMap &launchData);

    QDBusConnection _connection;
    const QString _applicationId;
    const QString _objectPath;
    bool _registered = false;
    // Gives the name back when it goes, after the destructor has taken the object off the bus.
    BusName _busName;
};
