#include "audiostreamserver.h"
#include "panels/radioplayer.h"
#include "platform/qtaudioplayer.h"
#include "platform/qtsettingsstore.h"
#include "testhttpserver.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int streamTimeout = 30000;

QByteArray toneMp3()
{
    QFile file(QStringLiteral(TONE_MP3));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void clearSettings()
{
    QtSettingsStore store;
    QSettings settings(store.fileName(), QSettings::IniFormat);
    settings.clear();
    settings.sync();
}

// The stored volume as written in the file; invalid when absent.
QVariant rawVolume()
{
    QtSettingsStore store;
    return QSettings(store.fileName(), QSettings::IniFormat).value(QStringLiteral("volume"));
}

// The panel in a shown window, as the listener sees it.
struct Panel {
    Panel(SettingsStore &prefs, QtAudioPlayer &player, const QUrl &streamUrl)
        : view(new RadioPlayer(prefs, player, streamUrl))
    {
        view->resize(400, 60);
        view->show();
    }
    ~Panel() { delete view; }

    IconButton *button() const { return view->findChild<IconButton *>(); }
    MaterialSlider *slider() const { return view->findChild<MaterialSlider *>(); }
    void press() const { QTest::mouseClick(button(), Qt::LeftButton); }

    RadioPlayer *view;
};
} // namespace

class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        _mp3 = toneMp3();
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
    }

    void init() { clearSettings(); }

    void volumeIsReadAtStart_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<double>("expected");
        QTest::newRow("absent") << QVariant() << 1.0;
        QTest::newRow("0.35") << QVariant(0.35) << 0.35;
        QTest::newRow("silent") << QVariant(0.0) << 0.0;
        QTest::newRow("above the track") << QVariant(4.0) << 1.0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("laut")) << 1.0;
    }

    void volumeIsReadAtStart()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, expected);
        if (stored.isValid()) {
            QtSettingsStore store;
            QSettings settings(store.fileName(), QSettings::IniFormat);
            settings.setValue(QStringLiteral("volume"), stored);
        }
        QtSettingsStore prefs;
        QtAudioPlayer player;
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")));

        QCOMPARE(panel.view->state().volume, expected);
        QCOMPARE(panel.slider()->value(), expected);
        QCOMPARE(player.volume(), expected);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        // Nothing is written before the listener moves the slider.
        QCOMPARE(rawVolume().toString(), stored.toString());
        QCOMPARE(rawVolume().isValid(), stored.isValid());
    }

    void everySliderChangeIsAppliedAndStored()
    {
        {
            QtSettingsStore prefs;
            QtAudioPlayer player;
            Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
            MaterialSlider *slider = panel.slider();
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, slider->height() / 2));
            const double first = slider->value();
            QVERIFY(first > 0.05 && first < 0.5);
            QCOMPARE(player.volume(), first);
            QCOMPARE(QtSettingsStore().read(Setting::volume), first);

            slider->setFocus();
            QTest::keyClick(slider, Qt::Key_Right);
            const double second = slider->value();
            QVERIFY(second > first);
            QCOMPARE(panel.view->state().volume, second);
            QCOMPARE(player.volume(), second);
            QCOMPARE(QtSettingsStore().read(Setting::volume), second);
        }
        // After a restart the slider and the player stand where the listener left them.
        const double last = QtSettingsStore().read(Setting::volume);
        QtSettingsStore prefs;
        QtAudioPlayer player;
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
        QCOMPARE(panel.slider()->value(), last);
        QCOMPARE(player.volume(), last);
    }

    void pressesLoadPlayStopAndLoadAnew()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        QtSettingsStore prefs;
        QtAudioPlayer player;
        Panel panel(prefs, player, server.url());

        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, streamTimeout);
        // Loading: the icon stays at play until the stream has opened and play is asked.
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.button()->iconName(), QStringLiteral("pause"), streamTimeout);
        QVERIFY(player.state().playing);

        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, streamTimeout);

        // The stream was dropped, so the next start opens it again at the live position.
        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(panel.button()->iconName(), QStringLiteral("pause"), streamTimeout);
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.openConnections(), 1);
    }

    void pressDuringTheLoadPlaysWithoutASecondLoad()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        server.holdAnswers(true);
        QtSettingsStore prefs;
        QtAudioPlayer player;
        Panel panel(prefs, player, server.url());

        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, streamTimeout);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));

        server.holdAnswers(false);
        QTRY_VERIFY_WITH_TIMEOUT(player.state().processingState != AudioProcessingState::Loading, streamTimeout);
        QTest::qWait(500);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));
        QVERIFY(player.state().playing);
        QCOMPARE(server.requestCount(), 1);
    }

    void failedLoadLeavesThePlayIconAndTheNextPressLoadsAgain()
    {
        TestHttpServer server;
        QVERIFY(server.listen());
        server.respondWith(CannedResponse{.status = 404, .contentType = "text/html", .body = "<html>weg</html>"});
        QtSettingsStore prefs;
        QtAudioPlayer player;
        Panel panel(prefs, player, server.url(QStringLiteral("/stream")));
        QSignalSpy states(&player, &AudioPlayer::stateChanged);

        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, streamTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(player.state().processingState, AudioProcessingState::Idle, streamTimeout);
        QTest::qWait(300);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QVERIFY(!player.state().playing);

        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, streamTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(player.state().processingState, AudioProcessingState::Idle, streamTimeout);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
    }

    void removingThePanelReleasesThePlayer()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        QtSettingsStore prefs;
        QtAudioPlayer player;
        auto panel = std::make_unique<Panel>(prefs, player, server.url());
        panel->press();
        QTRY_VERIFY_WITH_TIMEOUT(player.state().playing, streamTimeout);

        QSignalSpy states(&player, &AudioPlayer::stateChanged);
        panel.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, streamTimeout);
        player.play();
        QCOMPARE(states.size(), 0);
    }

private:
    QByteArray _mp3;
};

QTEST_MAIN(TestPlayer)
#include "test_radioplayer.moc"
