#include "desktop/unixsignalwatcher.h"

#include <QCoreApplication>
#include <QThread>

#include <csignal>
#include <cstdio>

// A program that ends on SIGTERM or SIGINT the way the player does. Its argument says how its
// end goes: "clean" ends the event loop, "hanging" blocks in the step that would end it, and
// "stuck" blocks the event loop before any signal is read.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString mode = app.arguments().value(1);
    UnixSignalWatcher watcher({SIGTERM, SIGINT});
    QObject::connect(&watcher, &UnixSignalWatcher::received, &app, [&mode](int signalNumber) {
        std::printf("ending on %d\n", signalNumber);
        std::fflush(stdout);
        if (mode == QLatin1String("hanging")) {
            QThread::sleep(120);
        }
        QCoreApplication::quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == QLatin1String("stuck")) {
        QThread::sleep(120);
    }
    return app.exec();
}
