/*
 * Drives the Discord panel with real mouse clicks and compares what it shows, what reaches the
 * settings file and what a fake Discord server receives over a local socket. Before each test,
 * init empties the settings and points XDG_RUNTIME_DIR at a fresh folder; a test that needs
 * Discord running lets the fake server listen there. Each test then builds settings, handler and
 * station record, and last the Window that ties them to the panel. That order matters: settings
 * are stored before PlayerSettings is built, and the objects the panel works with outlive it.
 */
#include "fakeclock.h"
#include "fakediscordserver.h"

#include "integrations/discordhandler.h"
#include "settingsfile.h"
#include "station/stationstatus.h"
#include "storage/playersettings.h"
#include "ui/colorschemes.h"
#include "ui/discordpanel.h"
#include "ui/material/optionrow.h"
#include "ui/material/raisedbutton.h"
#include "ui/material/snackbarhost.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

// The panel in a window of its own, clicked where a listener would click.
class TestDiscordPanel : public QObject {
    Q_OBJECT

private:
    // Holds the socket folder of the running test; init makes a new one, so no socket from an
    // earlier test can be found.
    std::unique_ptr<QTemporaryDir> _runtimeDir;
    QByteArray _savedRuntimeDir;

    // Sends the click to the native window at the target's position, so Qt's own hit testing picks
    // the receiver and a widget lying over the target would get it instead. The window must have
    // been shown, since windowHandle() is null before the native window exists.
    static void clickWindowAt(QWidget *target, QPoint local)
    {
        QWidget *window = target->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, target->mapTo(window, local));
    }

    // Members are built in the order they are declared, so clock and host have to stay above
    // messages, which is constructed from both. The layout makes panel a child of host, which
    // deletes it; panel must not be deleted separately.
    struct Window {
        Window(PlayerSettings &prefs, DiscordHandler &handler, StationStatus &status)
            : messages(&host, clock)
            , panel(new DiscordPanel(prefs, handler, status, messages))
        {
            host.setPalette(paletteFor(darkTheme()));
            auto *layout = new QVBoxLayout(&host);
            layout->addWidget(panel);
            host.resize(600, 200);
            host.show();
        }
        FakeClock clock;
        QWidget host;
        SnackbarHost messages;
        DiscordPanel *panel;
        // Searches the panel's children on each call and gives the first match, or null if there
        // is none.
        OptionRow *option() const { return panel->findChild<OptionRow *>(); }
        RaisedButton *button() const { return panel->findChild<RaisedButton *>(); }
    };

private slots:
    void init()
    {
        SettingsFile::replace({});
        _savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        _runtimeDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ipc-XXXXXX"));
        QVERIFY(_runtimeDir->isValid());
        // Has to come before a test builds its handler or opens a socket, so that both sides work
        // with the same folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtimeDir->path()));
    }

    void cleanup()
    {
        // The variable is put back before the folder is deleted, so it does not name a folder that
        // is gone.
        qputenv("XDG_RUNTIME_DIR", _savedRuntimeDir);
        _runtimeDir.reset();
    }

    void showsTheStoredOption_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");
        // An invalid QVariant stands for a key missing from the file, which has to show as on,
        // unlike a stored false.
        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }

    void showsTheStoredOption()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        SettingsFile::replace(stored.isValid() ? QVariantMap{{"discord", stored}} : QVariantMap{});
        PlayerSettings prefs;
        DiscordHandler handler(QStringLiteral("1234"), QStringLiteral(PRESENCE_LIBRARY_FOLDER));
        StationStatus status;
        Window window(prefs, handler, status);

        QCOMPARE(window.option()->isChecked(), shown);
        QCOMPARE(window.option()->text(), QStringLiteral("Automatisch mit Discord verbinden"));
        QCOMPARE(window.button()->text(), QStringLiteral("Neu mit Discord verbinden"));

        // The option follows the setting, wherever it was changed.
        prefs.discordAutoConnect.set(!shown);
        QCOMPARE(window.option()->isChecked(), !shown);
    }

    // One click anywhere on the row changes the option once, stores it, and connects nothing.
    void clickTogglesOnceAndStores_data()
    {
        QTest::addColumn<bool>("onTheBox");
        QTest::newRow("on the box") << true;
        QTest::newRow("on the text") << false;
    }

    void clickTogglesOnceAndStores()
    {
        QFETCH(bool, onTheBox);
        PlayerSettings prefs;
        DiscordHandler handler(QStringLiteral("1234"), QStringLiteral(PRESENCE_LIBRARY_FOLDER));
        StationStatus status;
        Window window(prefs, handler, status);
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        OptionRow *option = window.option();
        // The row is hit either 20 px from its left edge or 30 px from its right edge, at half
        // height.
        const QPoint target =
            onTheBox ? QPoint(20, option->height() / 2) : QPoint(option->width() - 30, option->height() / 2);

        clickWindowAt(option, target);
        // The settings start empty and an absent option counts as on, so the first click has to
        // turn it off. A click handled twice would leave it on and fail here.
        QCOMPARE(option->isChecked(), false);
        QCOMPARE(prefs.discordAutoConnect.value(), false);
        // The file is polled because the write may come after the click. Having seen "false" here,
        // the later wait for "true" cannot pass on an old value.
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("discord")), QStringLiteral("false"));

        clickWindowAt(option, target);
        QCOMPARE(option->isChecked(), true);
        QCOMPARE(prefs.discordAutoConnect.value(), true);
        QTRY_COMPARE(SettingsFile::onDisk(QStringLiteral("discord")), QStringLiteral("true"));
        QVERIFY(!handler.isStarted());
    }

    // The button connects even with the option off and publishes what the record holds now.
    void reconnectButtonConnectsAndPublishes()
    {
        FakeDiscordServer discord;
        QVERIFY(discord.listen(_runtimeDir->path() + QStringLiteral("/discord-ipc-0")));
        SettingsFile::replace({{"discord", false}});
        PlayerSettings prefs;
        DiscordHandler handler(QStringLiteral("1234"), QStringLiteral(PRESENCE_LIBRARY_FOLDER));
        StationStatus status;
        // The record is filled before the window exists and not touched again, so the title and
        // name can reach Discord only if the press publishes the current state.
        status.setData(QStringLiteral("Ein Lied - Eine Band"), QStringLiteral("Lena"), QString(), false);
        Window window(prefs, handler, status);
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));

        RaisedButton *button = window.button();
        clickWindowAt(button, button->rect().center());

        QVERIFY(handler.isStarted());
        QTRY_COMPARE_WITH_TIMEOUT(discord.activityCommands().size(), 1, 15000);
        QCOMPARE(discord.handshakes().value(0).value(QStringLiteral("client_id")).toString(), QStringLiteral("1234"));
        // A key missing along this path gives an empty object, and in the end an empty string, so
        // a malformed command fails the comparisons below instead of crashing.
        const QJsonObject activity = discord.activityCommands()
                                         .value(0)
                                         .value(QStringLiteral("args"))
                                         .toObject()
                                         .value(QStringLiteral("activity"))
                                         .toObject();
        QCOMPARE(activity.value(QStringLiteral("state")).toString(), QStringLiteral("Ein Lied - Eine Band"));
        QCOMPARE(activity.value(QStringLiteral("details")).toString(), QStringLiteral("Lena"));
    }

    // A press says in the message area how its connection went: connected, no Discord running,
    // or refused.
    void reconnectSaysHowItWent_data()
    {
        // The first column is a keyword that the test turns into a setup. "absent" is compared
        // nowhere: it simply leaves the socket unopened and the library in place.
        QTest::addColumn<QString>("discord");
        QTest::addColumn<QString>("message");
        QTest::newRow("running") << QStringLiteral("running") << QStringLiteral("Mit Discord verbunden");
        QTest::newRow("not running") << QStringLiteral("absent") << QStringLiteral("Discord läuft nicht");
        QTest::newRow("refusing the application")
            << QStringLiteral("refusing") << QStringLiteral("Verbindung mit Discord fehlgeschlagen");
        QTest::newRow("no presence library")
            << QStringLiteral("no library") << QStringLiteral("Verbindung mit Discord fehlgeschlagen");
    }

    void reconnectSaysHowItWent()
    {
        QFETCH(QString, discord);
        QFETCH(QString, message);
        const QString socket = _runtimeDir->path() + QStringLiteral("/discord-ipc-0");
        FakeDiscordServer server;
        if (discord == QLatin1String("running") || discord == QLatin1String("refusing")) {
            QVERIFY(server.listen(socket));
        }
        // Discord's answer to an application ID it does not know: a close frame after the handshake.
        server.setAnswersHandshake(discord != QLatin1String("refusing"));
        connect(&server, &FakeDiscordServer::frameReceived, &server, [&server] {
            if (server.handshakes().size() == 1 && server.frames().size() == 1) {
                server.send(2, R"({"code":4000,"message":"Invalid Client ID"})");
            }
        });
        // Declared before the handler, so the folder still exists for as long as the handler does.
        QTemporaryDir emptyFolder;
        PlayerSettings prefs;
        DiscordHandler handler(QStringLiteral("1234"),
                               discord == QLatin1String("no library") ? emptyFolder.path()
                                                                      : QStringLiteral(PRESENCE_LIBRARY_FOLDER));
        StationStatus status;
        Window window(prefs, handler, status);
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        if (discord == QLatin1String("no library")) {
            // An expected message that never arrives fails the test, so this also proves that the
            // warning is given. It is registered after the handler and window are built, so the
            // warning has to come with the press.
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Cannot load the presence library:")));
        }

        RaisedButton *button = window.button();
        clickWindowAt(button, button->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(window.messages.currentText(), message, 10000);
    }

    // Only the press's own outcome is said: a Discord that starts later is connected in silence.
    void aLaterConnectionSaysNothing()
    {
        PlayerSettings prefs;
        DiscordHandler handler(QStringLiteral("1234"), QStringLiteral(PRESENCE_LIBRARY_FOLDER));
        StationStatus status;
        Window window(prefs, handler, status);
        QVERIFY(QTest::qWaitForWindowExposed(&window.host));
        RaisedButton *button = window.button();
        clickWindowAt(button, button->rect().center());
        QTRY_COMPARE(window.messages.currentText(), QStringLiteral("Discord läuft nicht"));
        // Clears the press's own message, so that any text found at the end must come from the
        // later connection.
        window.messages.removeCurrent();

        FakeDiscordServer discord;
        QVERIFY(discord.listen(_runtimeDir->path() + QStringLiteral("/discord-ipc-0")));
        // Nothing is pressed again: the handler has to find the new socket by itself within ten
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(handler.connection(), DiscordHandler::Connection::Connected, 10000);
        QCOMPARE(window.messages.currentText(), QString());
    }
};

QTEST_MAIN(TestDiscordPanel)
#include "test_discordpanel.moc"
