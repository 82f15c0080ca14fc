#include "app/buildsettings.h"
#include "audiostreamserver.h"
#include "playback/gstaudioplayer.h"
#include "soundserver.h"

#include <QCoroTask>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
