/*
 * Drives the radio panel with simulated clicks, drags, keys and wheel turns, and compares what its
 * button, slider, labels and messages show with the state of the player, the playback and the
 * stored settings. Each test builds the settings, then a player, then a Panel over both, so they
 * are destroyed in the reverse order. Loading tests use the GStreamer player with a local server
 * and wait in real time, while outage and sleep timer tests give one FakeClock to the fake player
 * and the panel and advance it by hand. The settings file is shared state, emptied before each
 * test.
 */
#include "audiofixtures.h"
#include "audiostreamserver.h"
#include "fakeaudioplayer.h"
#include "fakeclock.h"
#include "panels/radioplayer.h"
#include "playback/gstaudioplayer.h"
#include "playback/playback.h"
#include "playback/sleeptimer.h"
#include "playback/streamkeeper.h"
#include "settingsfile.h"
#include "storage/playersettings.h"
#include "ui/material/iconbutton.h"
#include "ui/material/materialslider.h"
#include "ui/material/snackbarhost.h"
#include "ui/sleeptimermenu.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// Milliseconds. The waiting macros return as soon as their condition holds, so a long limit costs
// time only when a test fails.
constexpr int streamTimeout = 30000;

// The panel in a shown window with a message area, as the listener sees it.
struct Panel {
    // The one clock goes to the playback, the messages and the sleep timer, so a single advance of
    // a FakeClock moves all three together. To pass a clock, a caller must also name the stall
    // time before it.
    Panel(PlayerSettings &prefs, AudioPlayer &player, const QUrl &streamUrl,
          std::chrono::milliseconds stallTime = StreamKeeper::defaultStallTime, Clock &clock = systemClock())
        : playback(player, prefs, streamUrl, clock, stallTime)
        , messages(&window, clock)
        , sleepTimer(playback, clock)
        , view(new RadioPlayer(playback, sleepTimer, messages, &window))
    {
        // The window gets no layout here, so the view is sized by hand. The drag test works out
        // its mouse points from the slider width that results.
        window.resize(400, 200);
        view->resize(400, 60);
        window.show();
    }

    // findChild returns the first match of its type, so this relies on the play button being found
    // before any other IconButton in the view.
    IconButton *button() const { return view->findChild<IconButton *>(); }
    MaterialSlider *slider() const { return view->findChild<MaterialSlider *>(); }
    void press() const { QTest::mouseClick(button(), Qt::LeftButton); }

    // The order of these members matters: they are built from top to bottom, and the view takes
    // references to the playback, the timer and the messages, while the messages need the window.
    // On destruction the window goes before the playback, so the playback still exists while the
    // window deletes its children.
    Playback playback;
    QWidget window;
    SnackbarHost messages;
    SleepTimer sleepTimer;
    // Made with new and given the window as its parent, which deletes it; nothing here may delete
    // it as well.
    RadioPlayer *view;
};

// Pixels of the button in (nearly) the colour: the busy ring's.
int pixelsNear(QWidget *widget, const QColor &color)
{
    // The grab paints the widget afresh in device pixels, so the count grows with the screen's
    // scale factor. Callers should compare it with zero or a low bound, not with an exact number.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The comparison adds 1 or 0. The three channel differences are summed: off by 10, 5
            // and 4 makes 19 and counts, off by 8 in each makes 24 and does not.
            count += qAbs(pixel.red() - color.red()) + qAbs(pixel.green() - color.green())
                    + qAbs(pixel.blue() - color.blue())
                < 24;
        }
    }
    return count;
}
} // namespace

// Qt Test calls the private slots by itself: initTestCase once, init before each test and again
// before each data row, and a slot ending in _data to supply the rows for the test of that name.
class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Redirects the standard paths to test locations, so it has to run before a path for the
        // settings is looked up. Otherwise the tests could write to the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        _mp3 = toneMp3();
        // A failure here keeps the other tests from running, so a missing fixture shows up as
        // itself and not as a row of stream timeouts.
        QVERIFY2(!_mp3.isEmpty(), "the MP3 fixture is missing");
    }

    // Without this, a volume stored by one test or data row would be the starting volume of the
    // next, and tests that expect to start at 1.0 would fail.
    void init() { SettingsFile::replace({}); }

    void volumeIsReadAtStart_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: absent
        QTest::addColumn<double>("expected");
        QTest::newRow("absent") << QVariant() << 1.0;
        QTest::newRow("0.35") << QVariant(0.35) << 0.35;
        // Zero is a stored value in its own right: code that took 0 for a missing entry would
        // start at full volume and fail this row.
        QTest::newRow("silent") << QVariant(0.0) << 0.0;
        QTest::newRow("above the track") << QVariant(4.0) << 1.0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("laut")) << 1.0;
    }

    void volumeIsReadAtStart()
    {
        QFETCH(QVariant, stored);
        QFETCH(double, expected);
        // The file must be in place before the settings object is made, as the test is about the
        // value found at start. An invalid variant becomes an empty map, not an entry without a
        // value.
        SettingsFile::replace(stored.isValid() ? QVariantMap{{"volume", stored}} : QVariantMap{});
        PlayerSettings prefs;
        GstAudioPlayer player;
        // No press follows in this test, so nothing has to answer at this address.
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")));

        QCOMPARE(panel.playback.volume(), expected);
        QCOMPARE(panel.slider()->fraction(), expected);
        QCOMPARE(player.volume(), expected);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        // Nothing is written before the listener moves the slider.
        QCoreApplication::processEvents();
        // The file keeps its content even where the volume in use differs: 4 and "laut" stay on
        // disk while the player runs at 1.0. In the absent row both sides are empty strings.
        QCOMPARE(SettingsFile::onDisk(QStringLiteral("volume")), stored.toString());
    }

    // The sound follows every move of a drag; the volume is stored once, when the slider is let go.
    void aDragAppliesEveryMoveAndStoresOnRelease()
    {
        FakeClock clock;
        PlayerSettings prefs;
        GstAudioPlayer player;
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), StreamKeeper::defaultStallTime,
                    clock);
        // Counts changes of the stored setting, which is how the test tells storing from merely
        // sounding.
        QSignalSpy stored(&prefs.volume, &RealSetting::changed);
        MaterialSlider *slider = panel.slider();
        const int y = slider->height() / 2;

        // The points run from left to right: on a slider 240 wide the press is at 60, the moves at
        // 80, 120 and 160, and the release at 180. The volume therefore has to rise at each one.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, y));
        QList<double> heard{player.volume()};
        for (const int x : {slider->width() / 3, slider->width() / 2, slider->width() * 2 / 3}) {
            QTest::mouseMove(slider, QPoint(x, y));
            QCOMPARE(player.volume(), slider->fraction());
            heard.append(player.volume());
        }
        QVERIFY(std::is_sorted(heard.begin(), heard.end()));
        // Sorting alone would accept equal neighbours. With no duplicates in the set either, the
        // volumes rise strictly, so no move was swallowed.
        QCOMPARE(QSet<double>(heard.begin(), heard.end()).size(), heard.size());
        // Held longer than a rest: still nothing stored.
        clock.advance(2 * Playback::volumeRestTime);
        QCOMPARE(stored.count(), 0);
        QCOMPARE(prefs.volume.value(), 1.0);
        QVERIFY(SettingsFile::onDisk(QStringLiteral("volume")).isEmpty());

        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
        const double released = slider->fraction();
        QVERIFY(released > heard.last());
        QCOMPARE(player.volume(), released);
        QCOMPARE(stored.count(), 1);
        QCOMPARE(prefs.volume.value(), released);
        // The setting has changed by now, but the file may follow on a later turn of the event
        // loop, so this check is repeated.
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("volume")).toDouble(), released);

        // A click without a move changes nothing, so it stores nothing.
        QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() * 3 / 4, y));
        QCOMPARE(stored.count(), 1);
    }

    // Keys and the wheel move in steps: each step sounds at once, the last one is stored once
    // the steps have rested, and after a restart the slider and the sound stand there.
    void stepsAreStoredOnceTheyRest()
    {
        // Lives outside the block below to carry the final volume over the simulated restart.
        double last = 0;
        {
            FakeClock clock;
            PlayerSettings prefs;
            GstAudioPlayer player;
            Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")),
                        StreamKeeper::defaultStallTime, clock);
            QSignalSpy stored(&prefs.volume, &RealSetting::changed);
            MaterialSlider *slider = panel.slider();
            slider->setFocus();
            for (int step = 0; step < 3; ++step) {
                QTest::keyClick(slider, Qt::Key_Left);
                QCOMPARE(player.volume(), slider->fraction());
            }
            // An angle delta of -120 is one notch of a common mouse wheel, turned towards the
            // user.
            QWheelEvent wheel(QPointF(10, 10), slider->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(slider, &wheel);
            last = slider->fraction();
            // Three key presses and one wheel notch take 0.2 off the starting 1.0, which is 0.05 a
            // step if the steps are equal. QCOMPARE allows for the rounding of doubles.
            QCOMPARE(last, 0.8);
            QCOMPARE(player.volume(), last);
            QCOMPARE(panel.playback.volume(), last);
            QCOMPARE(stored.count(), 0);

            // Time stands still between calls to advance, so the limit can be tested exactly:
            // nothing one millisecond before the rest is over, one store when it is.
            clock.advance(Playback::volumeRestTime - 1ms);
            QCOMPARE(stored.count(), 0);
            clock.advance(1ms);
            QCOMPARE(stored.count(), 1);
            QCOMPARE(prefs.volume.value(), last);
            QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("volume")).toDouble(), last);

            // A step the panel leaves with, before it rested, is stored as the panel goes.
            QTest::keyClick(slider, Qt::Key_Left);
            last = slider->fraction();
            // Still one store, so the latest step is pending when the block ends and destroys the
            // panel.
            QCOMPARE(stored.count(), 1);
        }
        // Not repeated like the check above: the value must already be on disk once the panel and
        // the settings are gone.
        QCOMPARE(SettingsFile::onDisk(QStringLiteral("volume")).toDouble(), last);
        PlayerSettings prefs;
        GstAudioPlayer player;
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")));
        QCOMPARE(panel.slider()->fraction(), last);
        QCOMPARE(player.volume(), last);
    }

    void pressesLoadPlayStopAndLoadAnew()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        PlayerSettings prefs;
        GstAudioPlayer player;
        Panel panel(prefs, player, server.url());

        panel.press();
        // Loading: the icon stays at play until the stream has opened and play is asked. Looked
        // at before the loop turns again: once the server has the request, the stream may open
        // before a test sees it.
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, streamTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(panel.button()->iconName(), QStringLiteral("pause"), streamTimeout);
        QVERIFY(player.state().playing);

        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        // Idle, not merely paused: a press on pause gives the stream up. The server notices the
        // closed connection a little later, hence the wait that follows.
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, streamTimeout);

        // The stream was dropped, so the next start opens it again at the live position.
        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(panel.button()->iconName(), QStringLiteral("pause"), streamTimeout);
        // Two requests with one open connection show that the stream was opened anew and the first
        // connection did not linger.
        QCOMPARE(server.requestCount(), 2);
        QCOMPARE(server.openConnections(), 1);
    }

    void pressDuringTheLoadPlaysWithoutASecondLoad()
    {
        AudioStreamServer server(_mp3);
        QVERIFY(server.listen());
        // Keeps the load pending for as long as the test needs, so that the second press is
        // certain to fall within it.
        server.holdAnswers(true);
        PlayerSettings prefs;
        GstAudioPlayer player;
        Panel panel(prefs, player, server.url());

        panel.press();
        QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, streamTimeout);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));

        server.holdAnswers(false);
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), (AudioPlayerState{true, AudioProcessingState::Ready}), streamTimeout);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));
        QVERIFY(player.state().playing);
        // One request in total: the second press joined the load under way instead of starting its
        // own.
        QCOMPARE(server.requestCount(), 1);
    }

    // A press while the stream is down shows the reconnecting button at once; the next press
    // stops, and no attempt follows.
    void aPressDuringAnOutageReconnectsUntilAPressStops()
    {
        PlayerSettings prefs;
        FakeClock clock;
        FakeAudioPlayer player(clock);
        player.setStream(FakeAudioPlayer::Stream::Refusing);
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), StreamKeeper::defaultStallTime,
                    clock);

        panel.press();
        QVERIFY(clock.advanceUntil([&] { return panel.button()->isBusy(); }));
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));
        QCOMPARE(panel.button()->accessibleName(), QStringLiteral("Verbindung wird wiederhergestellt – Stoppen"));
        QCOMPARE(panel.messages.currentText(), RadioPlayer::interruptionMessage);
        // The first retry fails too; the press falls into the back-off before the next one.
        QVERIFY(clock.advanceUntil([&] { return player.lossTimes().size() == 2; }));
        QVERIFY(panel.button()->isBusy());

        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QCOMPARE(panel.button()->accessibleName(), QStringLiteral("Abspielen"));
        QVERIFY(!panel.button()->isBusy());
        // With the stream up again, a leftover attempt would succeed and show in the checks below.
        // The hour passes on the fake clock.
        player.setStream(FakeAudioPlayer::Stream::Up);
        clock.advance(1h);
        // The two loads are the one from the press and the first retry.
        QCOMPARE(player.loadTimes().size(), 2);
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
    }

    // "Schlaftimer" from the button beside the slider: the listener picks a duration in its
    // menu, sees the minutes left, and the sound stops when they are up, the button then
    // offering play again.
    void theSleepTimerStopsTheSound()
    {
        PlayerSettings prefs;
        FakeClock clock;
        FakeAudioPlayer player(clock);
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), StreamKeeper::defaultStallTime,
                    clock);
        panel.press();
        QVERIFY(clock.advanceUntil([&] { return player.state().playing; }));
        QCOMPARE(panel.view->sleepButton()->accessibleName(), QStringLiteral("Schlaftimer"));
        QCOMPARE(panel.view->sleepButton()->toolTip(), QStringLiteral("Schlaftimer: aus"));

        QTest::mouseClick(panel.view->sleepButton(), Qt::LeftButton);
        SleepTimerMenu *menu = panel.view->sleepMenu();
        QTRY_VERIFY(menu->isVisible());
        QAction *thirty = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("30 Minuten")) {
                thirty = action;
            }
        }
        // The entry is looked up by its text, and the pointer stays null if the wording changes.
        // The test then ends here, before the menu is asked to activate nothing.
        QVERIFY(thirty);
        menu->setActiveAction(thirty);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!menu->isVisible());

        // Takes the first visible label, so it relies on the view showing no other one. It
        // searches anew at each call and gives an empty string when none is visible, as when the
        // timer is off.
        const auto remainingLabel = [&panel] {
            for (QLabel *label : panel.view->findChildren<QLabel *>()) {
                if (label->isVisible()) {
                    return label->text();
                }
            }
            return QString();
        };
        QCOMPARE(remainingLabel(), QStringLiteral("30 min"));
        clock.advance(29min);
        QCOMPARE(remainingLabel(), QStringLiteral("1 min"));
        QCOMPARE(panel.view->sleepButton()->toolTip(), QStringLiteral("Schlaftimer: noch 1 Minute"));
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));

        // Completes the 30 minutes after the 29 above, so the sound must stop at exactly this
        // step.
        clock.advance(1min);
        QVERIFY(!player.state().playing);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QCOMPARE(remainingLabel(), QString());
        QCOMPARE(panel.view->sleepButton()->toolTip(), QStringLiteral("Schlaftimer: aus"));
    }

    // While the stream is being reconnected the button turns a ring and says so; the listener
    // reads one message however many attempts it takes, and nothing once it is back.
    void reconnectShowsABusyButtonAndOneMessage()
    {
        PlayerSettings prefs;
        FakeClock clock;
        FakeAudioPlayer player(clock);
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), StreamKeeper::defaultStallTime,
                    clock);
        QSignalSpy shown(&panel.messages, &SnackbarHost::currentChanged);
        const QColor ring = panel.button()->palette().color(QPalette::Highlight);
        panel.press();
        QVERIFY(clock.advanceUntil([&] { return panel.button()->accessibleName() == QStringLiteral("Stoppen"); }));
        // The baseline: no other part of the button is drawn in this colour, so pixels found later
        // belong to the ring.
        QCOMPARE(pixelsNear(panel.button(), ring), 0);

        player.setStream(FakeAudioPlayer::Stream::Refusing);
        player.breakOff();
        QVERIFY(panel.button()->isBusy());
        QCOMPARE(panel.button()->accessibleName(), QStringLiteral("Verbindung wird wiederhergestellt – Stoppen"));
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));
        // Playing here stands for what the listener asked for, and it stays true while no sound
        // arrives.
        QVERIFY(panel.playback.isPlaying());
        QVERIFY(pixelsNear(panel.button(), ring) > 20);
        QCOMPARE(panel.messages.currentText(), QStringLiteral("Verbindung zum Stream unterbrochen – neuer Versuch …"));

        // Two attempts fail before the stream is back.
        QVERIFY(clock.advanceUntil([&] { return player.lossTimes().size() == 3; }));
        player.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(clock.advanceUntil([&] { return panel.button()->accessibleName() == QStringLiteral("Stoppen"); }));
        QVERIFY(!panel.button()->isBusy());
        QCOMPARE(pixelsNear(panel.button(), ring), 0);
        QCOMPARE(panel.button()->iconName(), QStringLiteral("pause"));
        // Counts the emissions that carry exactly this text, so the signal for the message going
        // away does not add to it.
        QCOMPARE(shown.count(QList<QVariant>{RadioPlayer::interruptionMessage}), 1);
    }

    void pressWhileReconnectingStops()
    {
        PlayerSettings prefs;
        FakeClock clock;
        FakeAudioPlayer player(clock);
        Panel panel(prefs, player, QUrl(QStringLiteral("http://127.0.0.1:9/stream")), StreamKeeper::defaultStallTime,
                    clock);
        panel.press();
        QVERIFY(clock.advanceUntil([&] { return panel.button()->iconName() == QStringLiteral("pause"); }));
        player.setStream(FakeAudioPlayer::Stream::Refusing);
        player.breakOff();
        QVERIFY(clock.advanceUntil([&] { return panel.button()->isBusy(); }));
        // Taken during the outage and before the press, so a load started after the stop would
        // make the final count larger.
        const qsizetype loads = player.loadTimes().size();

        panel.press();
        QCOMPARE(panel.button()->iconName(), QStringLiteral("play_arrow"));
        QCOMPARE(panel.button()->accessibleName(), QStringLiteral("Abspielen"));
        QVERIFY(!panel.button()->isBusy());
        QVERIFY(!panel.playback.isPlaying());
        player.setStream(FakeAudioPlayer::Stream::Up);
        clock.advance(1h);
        QCOMPARE(player.loadTimes().size(), loads);
        QCOMPARE(player.state(), (AudioPlayerState{false, AudioProcessingState::Idle}));
    }

private:
    QByteArray _mp3;
};

// Provides the QApplication that widgets need. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(TestPlayer)
#include "test_radioplayer.moc"
