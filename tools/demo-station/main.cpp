// A small local station for the demo and the end-to-end tests: status, song requests,
// pictures and an endless MP3 stream on 127.0.0.1.

#include "mp3frames.h"
#include "pictures.h"
#include "programme.h"
#include "requestlog.h"
#include "stationserver.h"
#include "streambroadcaster.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QTextStream>

#include <chrono>

namespace {
// Goes to stderr, because a script reads the station's address from stdout. The returned 1 is
// handed on by main as the exit code.
int fail(const QString &message)
{
    QTextStream(stderr) << "demo-station: " << message << Qt::endl;
    return 1;
}
} // namespace

int main(int argc, char *argv[])
{
    // The pictures are drawn with text, which needs a GUI application but never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable above has to be set
    // first.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("demo-station"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A local web-radio station for the player's demo and tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1; 0 picks a free one."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption cycleOption(QStringLiteral("cycle-seconds"),
                                         QStringLiteral("Length of the programme's cycle in seconds."),
                                         QStringLiteral("seconds"), QStringLiteral("240"));
    const QCommandLineOption controlOption(
        QStringLiteral("control"),
        QStringLiteral("Enables POST/DELETE /demo/status, GET /demo/requests and GET /demo/traffic."));
    parser.addOptions({portOption, cycleOption, controlOption});
    // On --help or an unknown option this call ends the process itself, so the checks below see
    // only options declared above.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Text and negative numbers already fail the conversion. The upper bound keeps the later cast
    // to quint16 exact: 65536 would wrap to 0 and ask for a free port instead.
    if (!portOk || port > 65535) {
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    }
    bool cycleOk = false;
    const int cycleSeconds = parser.value(cycleOption).toInt(&cycleOk);
    // Programme divides by the cycle length, so 0 must not get through.
    if (!cycleOk || cycleSeconds < 1) {
        return fail(QStringLiteral("--cycle-seconds needs a whole number of at least 1"));
    }

    QFile tuneFile(QStringLiteral(":/demo-station/tune.mp3"));
    if (!tuneFile.open(QIODevice::ReadOnly)) {
        return fail(QStringLiteral("the built-in tune is missing"));
    }
    Mp3Frames tune = Mp3Frames::split(tuneFile.readAll());
    // StreamBroadcaster divides by the samples per frame and takes frame numbers modulo the frame
    // count; both are 0 for an empty tune.
    if (tune.frames.isEmpty()) {
        return fail(QStringLiteral("the built-in tune holds no MP3 frames"));
    }

    // The server keeps references to this and the next three objects. They are declared before it
    // so that they are destroyed after it.
    Programme programme{std::chrono::seconds(cycleSeconds)};
    Pictures pictures;
    RequestLog requests;
    StreamBroadcaster stream(std::move(tune));
    StationServer server(programme, pictures, stream, requests, parser.isSet(controlOption));
    const quint16 boundPort = server.listen(QHostAddress::LocalHost, quint16(port));
    // A return of 0 means that listening failed. The bound port is the one to print, since it
    // differs from the requested one when that was 0.
    if (boundPort == 0) {
        return fail(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(port));
    }
    // The first line tells a script or test where the station is.
    QTextStream(stdout) << "listening 127.0.0.1:" << boundPort << Qt::endl;
    return app.exec();
}
