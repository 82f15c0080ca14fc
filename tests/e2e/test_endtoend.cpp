#include "demostation.h"
#include "fakediscordserver.h"
#include "fakenotificationserver.h"
#include "mprisclient.h"

#include "app/application.h"
#include "app/desktopservices.h"
#include "desktop/toastservice.h"
#include "integrations/mprisservice.h"
#include "panels/elidedtext.h"
#include "panels/onair.h"
#include "panels/radioplayer.h"
#include "panels/wunschbox.h"
#include "playback/playback.h"
#include "storage/playersettings.h"
#include "ui/mainview.h"
#include "ui/material/iconbutton.h"
#include "ui/material/textfield.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QUrl>

#include <csignal>

using namespace std::chrono_literals;

namespace {
QJsonObject stationStatus(const QString &title, const QString &moderator, const QString &picture, bool wunschbox)
{
    return {{QStringLiteral("text"), title},
            {QStringLiteral("aktivermod"), moderator},
            {QStringLiteral("bildurl"), picture},
            {QStringLiteral("wunschbox"), wunschbox}};
}

QJsonObject lastActivity(const FakeDiscordServer &discord)
{
    const QList<QJsonObject> commands = discord.activityCommands();
    if (commands.isEmpty()) {
        return {};
    }
    return commands.last().value(QStringLiteral("args")).toObject().value(QStringLiteral("activity")).toObject();
}

QString presenceTitle(const FakeDiscordServer &discord)
{
    return lastActivity(discord).value(QStringLiteral("state")).toString();
}

// The picture files in every run's folder under the runtime directory.
QStringList picturesOnDisk()
{
    QStringList pictures;
    QDirIterator files(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/ravuzizudorovarev"), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        pictures.append(files.next());
    }
    return pictures;
}
} // namespace

// The program as a listener runs it: its own start-up, its window on an X display, its tray,
// toasts on a session bus and a presence, all following the demo station's status.
class TestEndToEnd : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DemoStation> _station;
    std::unique_ptr<FakeNotificationServer> _notifications;
    std::unique_ptr<FakeDiscordServer> _discord;

private slots:
    void initTestCase()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                  QStringLiteral("player"))
            .clear();
        _notifications = std::make_unique<FakeNotificationServer>();
        QVERIFY(_notifications->start());
        _discord = std::make_unique<FakeDiscordServer>();
        QVERIFY(_discord->listen(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/discord-ipc-0")));
        _station = std::make_unique<DemoStation>(DemoStation::Options{.port = E2E_STATION_PORT});
        QVERIFY(_station->start());
    }

    void followsTheStationFromStartToToasts()
    {
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Erster Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), false)));

        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());

        // The window comes up, at its default size, before anything else is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(application.mainView().isVisible(), 10000);
        QCOMPARE(application.mainView().window()->size(), QSize(800, 750));

        // The first status reaches the presence and the panels, and raises no toast.
        QTRY_COMPARE_WITH_TIMEOUT(presenceTitle(*_discord), QStringLiteral("Erster Titel"), 20000);
        QCOMPARE(_discord->handshakes().value(0).value(QStringLiteral("client_id")).toString(),
                 QStringLiteral(EXPECTED_DISCORD_APP_ID));
        QCOMPARE(lastActivity(*_discord).value(QStringLiteral("details")).toString(), QStringLiteral("Autostream"));
        QCOMPARE(application.onAir()->findChild<ElidedText *>(QStringLiteral("moderator"))->text(),
                 QStringLiteral("Autostream"));
        QVERIFY(application.wunschbox()->state().locked());
        QVERIFY(_notifications->notifications().isEmpty());

        // The tray icon is up.
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

        // A click on the play button plays the station's stream.
        auto *player = application.mainView().findChild<RadioPlayer *>();
        QVERIFY(player);
        auto *playButton = player->findChild<IconButton *>();
        QVERIFY(playButton);
        QWidget *window = application.mainView().window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          playButton->mapTo(window, playButton->rect().center()));
        QTRY_VERIFY_WITH_TIMEOUT(application.playback().isPlaying(), 20000);

        // The desktop's media controls see the title and moderator, and drive the same player.
        MprisClient mediaControls(MprisService::busName);
        const QString playerInterface = MprisService::playerInterface;
        QTRY_COMPARE_WITH_TIMEOUT(mediaControls.metadata().value(QStringLiteral("xesam:title")),
                                  QVariant(QStringLiteral("Erster Titel")), 10000);
        QCOMPARE(mediaControls.metadata().value(QStringLiteral("xesam:artist")),
                 QVariant(QStringList{QStringLiteral("Autostream")}));
        // The moderator's picture reaches them as a PNG file of ours.
        QTRY_VERIFY_WITH_TIMEOUT(mediaControls.metadata().contains(QStringLiteral("mpris:artUrl")), 20000);
        const QString coverFile =
            QUrl(mediaControls.metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
        QVERIFY2(coverFile.contains(QStringLiteral("/ravuzizudorovarev")), qPrintable(coverFile));
        QVERIFY(!QImage(coverFile, "PNG").isNull());
        QCOMPARE(mediaControls.get(playerInterface, QStringLiteral("PlaybackStatus")),
                 QVariant(QStringLiteral("Playing")));
        mediaControls.call(playerInterface, QStringLiteral("PlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(!application.playback().isPlaying(), 20000);
        QCOMPARE(mediaControls.get(playerInterface, QStringLiteral("PlaybackStatus")),
                 QVariant(QStringLiteral("Stopped")));
        mediaControls.call(playerInterface, QStringLiteral("PlayPause"));
        QTRY_VERIFY_WITH_TIMEOUT(application.playback().isPlaying(), 20000);
        QCOMPARE(mediaControls.get(playerInterface, QStringLiteral("PlaybackStatus")),
                 QVariant(QStringLiteral("Playing")));

        // A moderator goes on air: one toast, with the moderator's picture as a local file.
        QVERIFY(_station->setStatus(
            stationStatus(QStringLiteral("Zweiter Titel"), QStringLiteral("Lena"), QStringLiteral("lena.png"), false)));
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->notifications().size(), qsizetype(1), 20000);
        const ReceivedNotification onAir = _notifications->notifications().first();
        QCOMPARE(onAir.summary, QStringLiteral("Lena ist jetzt OnAir!"));
        QCOMPARE(onAir.body, QStringLiteral("Zweiter Titel"));
        const QString picturePath = QUrl(onAir.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
        QVERIFY2(picturePath.contains(QStringLiteral("/ravuzizudorovarev/")), qPrintable(picturePath));
        const QImage picture(picturePath);
        QCOMPARE(picture.size(), QSize(160, 160));
        QTRY_COMPARE_WITH_TIMEOUT(lastActivity(*_discord).value(QStringLiteral("details")).toString(),
                                  QStringLiteral("Lena"), 20000);
        QVERIFY(application.wunschbox()->state().locked());

        // The request box opens: the box unlocks and its toast follows; the presence has the title.
        QVERIFY(_station->setStatus(
            stationStatus(QStringLiteral("Dritter Titel"), QStringLiteral("Lena"), QStringLiteral("lena.png"), true)));
        QTRY_VERIFY_WITH_TIMEOUT(!application.wunschbox()->state().locked(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->notifications().size(), qsizetype(2), 20000);
        QCOMPARE(_notifications->notifications().at(1).summary, QStringLiteral("Die Wunschbox ist jetzt geöffnet"));
        const QString wunschboxPicturePath =
            QUrl(_notifications->notifications().at(1).hints.value(QStringLiteral("image-path")).toString())
                .toLocalFile();
        QVERIFY(QFileInfo::exists(wunschboxPicturePath));
        QTRY_COMPARE_WITH_TIMEOUT(presenceTitle(*_discord), QStringLiteral("Dritter Titel"), 20000);

        // The moderator leaves: the on-air toast is withdrawn with its picture, the request-box
        // toast stays.
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Vierter Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), true)));
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->closeRequests(), QList<quint32>{onAir.id}, 20000);
        QTRY_VERIFY(!QFileInfo::exists(picturePath));

        // Closing the window only hides it while that option is on (its default): the program
        // and the stream play on, and the picture of the toast still up stays.
        application.mainView().window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(!application.mainView().window()->isVisible(), 10000);
        QVERIFY(QFileInfo::exists(wunschboxPicturePath));
        QVERIFY(application.playback().isPlaying());
    }

    // With the presence, the toasts and hiding on close switched off by the listener: the status
    // still reaches the window, Discord is never contacted, no toast is raised, and closing the
    // window cleans up the pictures.
    void honoursTheStoredOptions()
    {
        QSettings stored(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                         QStringLiteral("player"));
        stored.setValue(QStringLiteral("discord"), false);
        stored.setValue(QStringLiteral("isNotificationChecked"), false);
        stored.setValue(QStringLiteral("minimizeWindow"), false);
        stored.sync();
        const int discordConnections = _discord->connectionCount();
        const qsizetype toastsBefore = _notifications->notifications().size();
        QVERIFY(!picturesOnDisk().isEmpty());
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Fünfter Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), false)));

        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        QTRY_COMPARE_WITH_TIMEOUT(application.onAir()->findChild<ElidedText *>(QStringLiteral("title"))->text(),
                                  QStringLiteral("Fünfter Titel"), 20000);

        QVERIFY(_station->setStatus(
            stationStatus(QStringLiteral("Sechster Titel"), QStringLiteral("Mira"), QStringLiteral("mira.png"), true)));
        QTRY_VERIFY_WITH_TIMEOUT(!application.wunschbox()->state().locked(), 20000);
        QCOMPARE(application.onAir()->findChild<ElidedText *>(QStringLiteral("moderator"))->text(),
                 QStringLiteral("Mira"));
        // Proving that no toast and no presence follow takes a real wait.
        QTest::qWait(1000);
        QCOMPARE(_notifications->notifications().size(), toastsBefore);
        QCOMPARE(_discord->connectionCount(), discordConnections);

        QTRY_VERIFY_WITH_TIMEOUT(application.mainView().isVisible(), 10000);
        application.mainView().window()->close();
        QTRY_VERIFY_WITH_TIMEOUT(picturesOnDisk().isEmpty(), 10000);
    }

    // On a desktop that shows toast actions, "Wunsch senden" on the request-box toast brings the
    // hidden window back with the keyboard in the request form's first field.
    void aToastTakesTheListenerToTheRequestForm()
    {
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                  QStringLiteral("player"))
            .clear();
        _notifications->reset();
        _notifications->setCapabilities({QStringLiteral("body"), QStringLiteral("actions")});
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Neunter Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), false)));

        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        QTRY_COMPARE_WITH_TIMEOUT(application.onAir()->findChild<ElidedText *>(QStringLiteral("title"))->text(),
                                  QStringLiteral("Neunter Titel"), 20000);
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Neunter Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), true)));
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->notifications().size(), qsizetype(1), 20000);
        const ReceivedNotification toast = _notifications->notifications().first();
        QVERIFY(toast.actions.contains(QStringLiteral("wunsch-senden")));
        QTRY_VERIFY(!application.wunschbox()->state().locked());

        QWidget *window = application.mainView().window();
        window->close();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 10000);
        // The click travels behind the server's answer to Notify, so the toast's id needs no wait;
        // but a window shown again within some 20 ms of hiding gets no keyboard focus on X.
        QTest::qWait(300);
        emit _notifications->ActionInvoked(toast.id, QStringLiteral("wunsch-senden"));
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        QWidget *nameEditor = application.wunschbox()->field(WunschField::Name)->editor();
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), nameEditor, 10000);
    }

    // A logout's SIGTERM or a Ctrl+C ends the program the way "Beenden" does: the window goes,
    // the toasts are withdrawn and the pictures removed.
    void aSessionSignalEndsTheProgramInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void aSessionSignalEndsTheProgramInOrder()
    {
        QFETCH(int, signalNumber);
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("VARNEL-RADIO"),
                  QStringLiteral("player"))
            .clear();
        _notifications->reset();
        QVERIFY(_station->setStatus(stationStatus(QStringLiteral("Siebter Titel"), QStringLiteral("Autostream"),
                                                  QStringLiteral("autostream.png"), false)));

        PlayerSettings prefs;
        DesktopServices desktop;
        Application application(prefs, desktop.services());
        QTRY_COMPARE_WITH_TIMEOUT(application.onAir()->findChild<ElidedText *>(QStringLiteral("title"))->text(),
                                  QStringLiteral("Siebter Titel"), 20000);
        QVERIFY(_station->setStatus(
            stationStatus(QStringLiteral("Achter Titel"), QStringLiteral("Mira"), QStringLiteral("mira.png"), false)));
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->notifications().size(), qsizetype(1), 20000);
        const ReceivedNotification toast = _notifications->notifications().first();
        const QString picturePath = QUrl(toast.hints.value(QStringLiteral("image-path")).toString()).toLocalFile();
        QVERIFY(QFileInfo::exists(picturePath));
        // The program hears the toasts' signals on the session bus connection this test has too:
        // once the server's marker arrives there, so has the answer to Notify ahead of it.
        ToastService sameConnection;
        QSignalSpy heard(&sameConnection, &ToastService::actionInvoked);
        _notifications->sendMarker();
        QVERIFY(heard.wait());
        QPointer<QWidget> window = application.mainView().window();

        ::raise(signalNumber);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(_notifications->closeRequests(), QList<quint32>{toast.id}, 10000);
        QVERIFY(!QFileInfo::exists(picturePath));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
