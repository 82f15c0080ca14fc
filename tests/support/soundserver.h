#pragma once

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

// A PulseAudio server of the test's own, as a desktop session runs one, whose only output is a
// null sink. It listens in a folder of its own (short, as a socket's path must be), ends with
// the test, and ends by itself once nobody has used it for a while, should the test not get
// there.
class SoundServer {
public:
    SoundServer()
        : _folder(QStringLiteral("/tmp/varnel-pulse-XXXXXX"))
    {
    }
    ~SoundServer()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(10000)) {
                _process.kill();
                _process.waitForFinished();
            }
        }
    }

    // Starts it and points this process's sound clients at it.
    bool start()
    {
        if (!_folder.isValid()) {
            return false;
        }
        const QString socket = _folder.filePath(QStringLiteral("native"));
        _process.setProcessChannelMode(QProcess::ForwardedChannels);
        _process.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--exit-idle-time=20"),
                        QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                        QStringLiteral("--load=module-null-sink sink_name=test")});
        qputenv("PULSE_SERVER", ("unix:" + socket).toLocal8Bit());
        return _process.waitForStarted();
    }

    static bool answers()
    {
        QProcess pactl;
        pactl.setStandardOutputFile(QProcess::nullDevice());
        pactl.setStandardErrorFile(QProcess::nullDevice());
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
        return pactl.waitForFinished(10000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
    }

    // What the server lists, as pactl gives it.
    static QJsonArray list(const QString &what)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("--format=json"), QStringLiteral("list"), what});
        if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0) {
            return {};
        }
        return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
    }

    // This process's stream, as the desktop's sound settings see it; empty while there is none.
    static QJsonObject ownStream()
    {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        for (const QJsonValue input : list(QStringLiteral("sink-inputs"))) {
            if (input[QLatin1String("properties")][QLatin1String("application.process.id")].toString() == pid) {
                return input.toObject();
            }
        }
        return {};
    }

    // The stream's volume as linear gain, from the sound server's own (cubic) scale: the loudest
    // of its channels, or -1 without a volume.
    static double linearVolume(const QJsonObject &stream)
    {
        double loudest = -1;
        const QJsonObject channels = stream[QLatin1String("volume")].toObject();
        for (const QJsonValue channel : channels) {
            const double cubic = channel[QLatin1String("value")].toDouble() / normalVolume;
            loudest = std::max(loudest, cubic * cubic * cubic);
        }
        return loudest;
    }

    static QJsonObject client(const QString &index)
    {
        for (const QJsonValue client : list(QStringLiteral("clients"))) {
            if (QString::number(client[QLatin1String("index")].toInt()) == index) {
                return client.toObject();
            }
        }
        return {};
    }

private:
    // PulseAudio's 100 %.
    static constexpr double normalVolume = 65536.0;

    QTemporaryDir _folder;
    QProcess _process;
};
