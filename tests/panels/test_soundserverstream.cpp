#include "app/buildsettings.h"
#include "audiostreamserver.h"
#include "platform/gstaudioplayer.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    QTemporaryDir _folder;
    QProcess _process;
};

QString propertyOf(const QJsonObject &entry, const char *name)
{
    return entry[QLatin1String("properties")][QLatin1String(name)].toString();
}
} // namespace

// The stream in the desktop's sound settings: the real player plays a local stream into a real
// PulseAudio server, which lists it under the program's name and icon, as music.
class TestSoundServerStream : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // As the program's start-up names itself.
        QGuiApplication::setDesktopFileName(BuildSettings::applicationId());
        QVERIFY(_server.start());
        QTRY_VERIFY_WITH_TIMEOUT(_server.answers(), 10000);
    }

    void theStreamShowsUnderTheProgramsName_data()
    {
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("streamName");
        QTest::newRow("a stream without a title") << QStringLiteral(TONE_MP3) << QStringLiteral("VARNEL-RADIO");
        // A title in the stream, such as the song a station sends, names it instead.
        QTest::newRow("a stream with a title") << QStringLiteral(TITLED_MP3) << QStringLiteral("Abendlied");
    }

    void theStreamShowsUnderTheProgramsName()
    {
        QFETCH(QString, mp3);
        QFETCH(QString, streamName);
        AudioStreamServer station(readFile(mp3));
        QVERIFY(station.listen());
        GstAudioPlayer player;
        std::optional<QString> loaded; // empty when it went through
        [](GstAudioPlayer &player, QUrl url, std::optional<QString> &loaded) -> QCoro::Task<> {
            try {
                co_await player.load(url);
                loaded = QString();
            } catch (const AudioLoadError &error) {
                loaded = QString::fromUtf8(error.what());
            }
        }(player, station.url(), loaded);
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30000);
        QVERIFY2(loaded->isEmpty(), qPrintable(*loaded));
        player.play();

        QJsonObject stream;
        QTRY_VERIFY_WITH_TIMEOUT(!(stream = SoundServer::ownStream()).isEmpty(), 10000);
        QCOMPARE(propertyOf(stream, "application.name"), QStringLiteral("VARNEL-RADIO Player"));
        QCOMPARE(propertyOf(stream, "application.icon_name"), QStringLiteral("de.varnelradio.Player"));
        QCOMPARE(propertyOf(stream, "media.role"), QStringLiteral("music"));
        QTRY_COMPARE_WITH_TIMEOUT(propertyOf(SoundServer::ownStream(), "media.name"), streamName, 10000);
        // Sound settings list a stream under the name of the client that plays it.
        const QJsonObject client = SoundServer::client(stream[QLatin1String("client")].toString());
        QCOMPARE(propertyOf(client, "application.name"), QStringLiteral("VARNEL-RADIO Player"));

        player.stop();
        QTRY_VERIFY_WITH_TIMEOUT(SoundServer::ownStream().isEmpty(), 10000);
    }

private:
    SoundServer _server;
};

QTEST_MAIN(TestSoundServerStream)
#include "test_soundserverstream.moc"
