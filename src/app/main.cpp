#include "app/application.h"
#include "app/buildsettings.h"
#include "app/commandline.h"
#include "app/desktopservices.h"
#include "core/displayname.h"
#include "desktop/singleinstance.h"
#include "storage/playersettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const QStringList arguments = CommandLine::fromArgv(argc, argv);
    if (const std::optional<int> status = CommandLine::answerInformation(arguments, QStringLiteral(PLAYER_VERSION))) {
        return *status;
    }
    if (const std::optional<int> status = CommandLine::refuseUnknown(arguments)) {
        return *status;
    }
    // What the launcher handed this start, read before Qt's X11 platform takes the startup id
    // out of the environment.
    const QVariantMap launch = SingleInstance::platformDataFromEnvironment();

    // The settings, read once here; they outlive everything below, and whatever is still
    // pending reaches the disk when they go.
    PlayerSettings prefs;

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("VARNEL-RADIO"));
    // The tray item's title (a StatusNotifierItem's Title is the application name in Qt). The
    // X11 window class's instance part stays the executable's name, which the desktop entry
    // names (StartupWMClass); the settings file keeps its own, older name.
    QApplication::setApplicationName(applicationDisplayName);
    QApplication::setApplicationDisplayName(applicationDisplayName);
    // The Wayland app id, by which the compositor finds the desktop entry and its icon.
    QGuiApplication::setDesktopFileName(BuildSettings::applicationId());
    // Closing the window ends the program only after the toast clean-up has run.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second start brings the running player forward instead of opening another one.
    SingleInstance instance(BuildSettings::applicationId());
    if (instance.claim(launch) == SingleInstance::Start::Forwarded) {
        return 0;
    }

    DesktopServices desktop;
    instance.showOnActivation(desktop.window());

    // The window's start, then the long-lived objects, the root view, the tray, the presence and
    // the poller.
    Application application(prefs, desktop.services(),
                            CommandLine::startsHidden(arguments) ? WindowStart::inTray : WindowStart::shown);

    return app.exec();
}
