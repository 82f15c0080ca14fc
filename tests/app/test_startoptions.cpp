#include "applicationundertest.h"
#include "settingsfile.h"

#include "app/autostartoption.h"
#include "panels/radioplayer.h"
#include "playback/playback.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/optionrow.h"
#include "ui/material/snackbarhost.h"
#include "ui/settingspanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

using namespace std::chrono_literals;

namespace {
QString autostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString autostartFile()
{
    return autostartFolder() + QStringLiteral("/de.varnelradio.Player.desktop");
}

// The window's state when it first went onto the screen.
class FirstShowWatcher final : public QObject {
public:
    explicit FirstShowWatcher(QWidget *window) { window->installEventFilter(this); }

    bool shown() const { return _state.has_value(); }
    Qt::WindowStates state() const { return _state.value_or(Qt::WindowNoState); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !_state) {
            _state = static_cast<QWidget *>(watched)->windowState();
        }
        return false;
    }

private:
    std::optional<Qt::WindowStates> _state;
};

// The program sets its icon once the window is up and the services behind it have started.
bool servicesStarted()
{
    return !QGuiApplication::windowIcon().isNull();
}

// A click where the listener would click, on the window, so whatever lies over the row gets it.
void clickRow(MainView &ui, OptionRow &row)
{
    ui.scrollArea().ensureWidgetVisible(&row);
    QWidget *window = row.window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, row.mapTo(window, QPoint(20, row.height() / 2)));
}
} // namespace

// The two options for a player that runs all day, with the whole program on a clock of the
// test's: playing at start goes the way of the play button, and starting with the login writes
// the desktop's autostart entry from the settings panel of the real window.
class TestStartOptions : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void init()
    {
        QGuiApplication::setWindowIcon(QIcon());
        QDir(autostartFolder()).removeRecursively();
        QFile::remove(autostartFolder());
    }

    void playsAtStartWhenAsked_data()
    {
        QTest::addColumn<bool>("playOnStart");
        QTest::addColumn<bool>("inTray");
        QTest::newRow("off") << false << false;
        QTest::newRow("on") << true << false;
        QTest::newRow("on, started in the tray") << true << true;
        QTest::newRow("off, started in the tray") << false << true;
    }

    // The stream is opened once, through the play button's way, whether the window shows or
    // waits in the tray; without a tray (as here) a window started there comes up minimised,
    // never invisible and never first at full size.
    void playsAtStartWhenAsked()
    {
        QFETCH(bool, playOnStart);
        QFETCH(bool, inTray);
        SettingsFile::replace(playOnStart ? QVariantMap{{"playOnStart", true}} : QVariantMap{});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs, inTray ? WindowStart::inTray : WindowStart::shown);
        QWidget *window = run.window.window();
        FirstShowWatcher firstShow(window);
        auto *player = run.application.mainView().findChild<RadioPlayer *>();
        QVERIFY(player);

        QTRY_VERIFY(servicesStarted());
        QVERIFY(firstShow.shown());
        QVERIFY(!window->isHidden());
        QCOMPARE(firstShow.state().testFlag(Qt::WindowMinimized), inTray);
        QCOMPARE(window->isMinimized(), inTray);

        run.clock.advance(1min);
        QCOMPARE(run.audioPlayer.loadTimes().size(), playOnStart ? 1 : 0);
        QCOMPARE(run.application.playback().isPlaying(), playOnStart);
        QCOMPARE(run.audioPlayer.state().playing, playOnStart);
    }

    // A stream that is down at start is tried again after the growing pauses, as after a press
    // on play, and the button says that it reconnects.
    void aStreamDownAtStartIsTriedAgain()
    {
        SettingsFile::replace({{"playOnStart", true}});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Refusing);
        QTRY_VERIFY(servicesStarted());

        QVERIFY(run.clock.advanceUntil([&] { return run.audioPlayer.loadTimes().size() >= 3; }, 1min));
        QVERIFY(run.application.playback().isReconnecting());
        QVERIFY(run.application.playback().isPlaying());
        const auto &loads = run.audioPlayer.loadTimes();
        QVERIFY(loads[1] - loads[0] >= 500ms);
        QVERIFY(loads[2] - loads[1] > loads[1] - loads[0]);

        // Back up: the next try plays.
        run.audioPlayer.setStream(FakeAudioPlayer::Stream::Up);
        QVERIFY(run.clock.advanceUntil([&] { return !run.application.playback().isReconnecting(); }, 1min));
        QVERIFY(run.application.playback().isPlaying());
        QVERIFY(run.audioPlayer.state().playing);
    }

    // "Mit der Anmeldung starten" in the real window: a click writes the entry, one removed by
    // hand unticks the row, and one that cannot be written says so and leaves the row off.
    void theAutostartRowFollowsTheEntry()
    {
        SettingsFile::replace({});
        PlayerSettings prefs;
        ApplicationUnderTest run(prefs);
        MainView &ui = run.application.mainView();
        OptionRow &row = ui.settingsPanel().autostartRow();
        QTRY_VERIFY(servicesStarted());
        QVERIFY(QTest::qWaitForWindowExposed(run.window.window()));
        QCOMPARE(row.text(), QStringLiteral("Mit der Anmeldung starten"));
        QVERIFY(!row.isChecked());

        clickRow(ui, row);
        QVERIFY(row.isChecked());
        QFile entry(autostartFile());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QVERIFY(entry.readAll().contains(" --hidden\n"));
        entry.close();

        QVERIFY(QFile::remove(autostartFile()));
        QTRY_VERIFY(!row.isChecked());

        QVERIFY(QDir(autostartFolder()).removeRecursively());
        QFile blocker(autostartFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Could not make the autostart folder")));
        clickRow(ui, row);
        QVERIFY(!row.isChecked());
        QCOMPARE(ui.snackbarHost().currentText(), QStringLiteral("Autostart-Eintrag konnte nicht geschrieben werden."));
    }
};

QTEST_MAIN(TestStartOptions)
#include "test_startoptions.moc"
