/*
 * Plays an MP3 tone from a local stream server through the real audio player and compares the gain
 * the sound server reports for this process's stream with the slider's fraction. Each data row
 * starts with a first press of play; all but the first row then go on to a second stream by their
 * own route. The first stream's index is kept so that the second reading cannot come from the old
 * one.
 */
#include "app/buildsettings.h"
#include "app/mediacontrols.h"
#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "mprisclient.h"
#include "settingsfile.h"
#include "soundserver.h"

#include "core/detached.h"
#include "core/logging.h"
#include "desktop/windowservice.h"
#include "integrations/mprisservice.h"
#include "panels/radioplayer.h"
#include "playback/gstaudioplayer.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "storage/playersettings.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/material/snackbarhost.h"

#include <QDBusConnectionInterface>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {
constexpr int streamTimeout = 30000;
// As the program's start-up stores it: a quarter of the slider.
constexpr double storedVolume = 0.26;

// The program's playback on the real audio player, with the play button and slider that the
// listener uses and the media controls that other programs use, as the program wires them.
struct Player {
    // Members are built in the order they are declared, so prefs and audio must stay above
    // playback, and window above messages and view.
    explicit Player(const QUrl &streamUrl)
        : playback(audio, prefs, streamUrl, systemClock())
        , messages(&window, systemClock())
        , sleepTimer(playback, systemClock())
        , view(new RadioPlayer(playback, sleepTimer, messages, &window))
        , controls(BuildSettings::applicationId(), playback, windowService, [] {})
    {
        window.resize(400, 200);
        view->resize(400, 60);
        window.show();
    }

    MaterialSlider *slider() const { return view->findChild<MaterialSlider *>(); }
    IconButton *button() const { return view->findChild<IconButton *>(); }
    void press() const { QTest::mouseClick(button(), Qt::LeftButton); }
    // This is the player's own state. The sound server may list the stream a little later, so
    // volumeOfNewStream() still polls for it.
    bool sounds() const { return audio.state() == AudioPlayerState{true, AudioProcessingState::Ready}; }

    PlayerSettings prefs;
    GstAudioPlayer audio;
    Playback playback;
    QWidget window;
    SnackbarHost messages;
    SleepTimer sleepTimer;
    RadioPlayer *view;
    WindowService windowService;
    MediaControls controls;
};

// Waits until the sound server holds the program's stream again, one other than `before`,
// and gives its volume as linear gain.
double volumeOfNewStream(int before)
{
    // The lambda fills this on every poll, so the volume is read from the same snapshot that met
    // the condition.
    QJsonObject stream;
    const auto newStream = [&] {
        stream = SoundServer::ownStream();
        return !stream.isEmpty() && stream[QLatin1String("index")].toInt() != before;
    };
    if (!QTest::qWaitFor(newStream, streamTimeout)) {
        // No slider fraction lies near -1, so a timeout fails the caller's comparison: against
        // 0.26 the difference is 1.26.
        return -1;
    }
    return SoundServer::linearVolume(stream);
}

int streamIndex()
{
    const QJsonObject stream = SoundServer::ownStream();
    return stream.isEmpty() ? -1 : stream[QLatin1String("index")].toInt();
}
} // namespace

// The volume that the listener hears, read where the desktop's sound settings read it: a real
// PulseAudio server's stream of this process, against the slider the listener sees.
class TestSoundVolume : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QGuiApplication::setDesktopFileName(BuildSettings::applicationId());
        QVERIFY(_server.start());
        QTRY_VERIFY_WITH_TIMEOUT(SoundServer::answers(), 10000);
        _mp3 = toneMp3();
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
    }

    // Qt Test runs this before every data row, so the 0.5 set by one row does not reach the next.
    void init() { SettingsFile::replace({{"volume", storedVolume}}); }

    void everyStreamSoundsAtTheSlidersVolume_data()
    {
        // Selects the branch in the test; "first press" matches none and ends after the first
        // reading.
        QTest::addColumn<QString>("path");
        QTest::newRow("first press") << QStringLiteral("first press");
        QTest::newRow("stop, then play") << QStringLiteral("stop then play");
        QTest::newRow("reconnect after a cut") << QStringLiteral("reconnect");
        QTest::newRow("media controls' volume while stopped, then play") << QStringLiteral("controls");
    }

    void everyStreamSoundsAtTheSlidersVolume()
    {
        QFETCH(QString, path);
        AudioStreamServer station(_mp3);
        QVERIFY(station.listen());
        Player player(station.url());
        QCOMPARE(player.slider()->fraction(), storedVolume);

        player.press();
        QTRY_VERIFY_WITH_TIMEOUT(player.sounds(), streamTimeout);
        // No stream has the index -1, so the first one found counts as new. The reading is linear
        // gain: 0.26 applied on a cubic scale would give about 0.018, far outside the 0.01
        // allowed.
        double heard = volumeOfNewStream(-1);
        QVERIFY2(qAbs(heard - storedVolume) < 0.01, qPrintable(QString::number(heard)));
        const int first = streamIndex();

        if (path == QStringLiteral("stop then play")) {
            player.press();
            // The old stream must be gone from the server before play is pressed again.
            QTRY_VERIFY_WITH_TIMEOUT(SoundServer::ownStream().isEmpty(), streamTimeout);
            player.press();
        } else if (path == QStringLiteral("reconnect")) {
            // The station cuts the stream; the program opens it again by itself.
            station.breakOffAfter(0ms, AudioStreamServer::Breakoff::Close);
            // Without this wait, the old stream, still sounding, could satisfy the check after the
            // branches before the cut is noticed.
            QTRY_VERIFY_WITH_TIMEOUT(player.playback.isReconnecting(), streamTimeout);
        } else if (path == QStringLiteral("controls")) {
            player.press();
            QTRY_VERIFY_WITH_TIMEOUT(SoundServer::ownStream().isEmpty(), streamTimeout);
            // publish() finishes in the event loop, so the bus name is awaited before the client
            // calls it.
            startDetached(player.controls.publish(), lcDbus());
            QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(MprisService::busName));
            MprisClient client{MprisService::busName};
            // Set while no stream exists, so the value has to last until the next one opens; a
            // stream coming up at 0.26 would miss 0.5 by 0.24.
            QCOMPARE(client.set(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Volume"), 0.5).type(),
                     QDBusMessage::ReplyMessage);
            QCOMPARE(player.slider()->fraction(), 0.5);
            QCOMPARE(client.call(QStringLiteral("org.mpris.MediaPlayer2.Player"), QStringLiteral("Play")).type(),
                     QDBusMessage::ReplyMessage);
        } else {
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(player.sounds() && !player.playback.isReconnecting(), streamTimeout);
        heard = volumeOfNewStream(first);
        const double shown = player.slider()->fraction();
        QVERIFY2(qAbs(heard - shown) < 0.01,
                 qPrintable(QStringLiteral("heard %1, the slider shows %2").arg(heard).arg(shown)));
    }

private:
    SoundServer _server;
    QByteArray _mp3;
};

QTEST_MAIN(TestSoundVolume)
#include "test_soundvolume.moc"
