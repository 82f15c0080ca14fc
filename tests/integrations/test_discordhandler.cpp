/*
 * Checks DiscordHandler from both ends of the presence library. Handlers built without a folder
 * talk to a FakeDiscordServer over a local socket, which shows what Discord would receive;
 * handlers given a folder load a recording library from it, which shows the calls as they were
 * made. Nothing is published before initDiscordHandler, and calling it again starts the library
 * anew. The recording lives in the loaded library and so outlasts a single test, which is why init
 * clears it along with setting up the folder, the environment and the server.
 */
#include "fakediscordserver.h"
#include "integrations/discordhandler.h"
#include "integrations/presenceclient.h"
#include "recordingpresence.h"
#include "station/stationstatus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <memory>

namespace {
const QString applicationId = QStringLiteral("4711");

// A missing level reads as an empty object, so a command of the wrong shape gives an empty
// activity and fails the comparison instead of the lookup.
QJsonObject activityOf(const QJsonObject &command)
{
    return command.value(QStringLiteral("args")).toObject().value(QStringLiteral("activity")).toObject();
}

// What the recording library saw; it is the library the handler loaded from the same file.
const RecordedPresenceCalls &recorded(const char *folder)
{
    // Opening a file that is already loaded gives the same library with the same static data, so
    // this sees the handler's calls. The handle is not closed: the library stays loaded and the
    // returned reference stays good.
    void *library = dlopen((QByteArray(folder) + "/libdiscord-rpc.so").constData(), RTLD_NOW | RTLD_LOCAL);
    Q_ASSERT(library);
    const auto calls = reinterpret_cast<decltype(&recordedPresenceCalls)>(dlsym(library, "recordedPresenceCalls"));
    return *calls();
}

// Call it before the handler under test is used; the counters would otherwise go on from the
// previous test.
void resetRecording(const char *folder)
{
    void *library = dlopen((QByteArray(folder) + "/libdiscord-rpc.so").constData(), RTLD_NOW | RTLD_LOCAL);
    Q_ASSERT(library);
    reinterpret_cast<decltype(&resetRecordedPresenceCalls)>(dlsym(library, "resetRecordedPresenceCalls"))();
}

// Texts as they reached the library; null pointers show as "(null)".
QString text(const RecordedText &recordedText)
{
    // Keeps a null pointer apart from an empty text, which matters to the checks on unused fields.
    return recordedText.isNull ? QStringLiteral("(null)") : QString::fromUtf8(recordedText.text);
}
} // namespace

class TestDiscordHandler : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        _dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ipc-XXXXXX"));
        QVERIFY(_dir->isValid());
        _savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        // Has to be set before a handler starts: the socket is looked up in this folder, so the
        // tests meet the fake server and not a Discord running on the machine.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_dir->path()));
        _server = std::make_unique<FakeDiscordServer>();
        QVERIFY(_server->listen(_dir->filePath(QStringLiteral("discord-ipc-0"))));
        resetRecording(RECORDING_DIR);
    }

    void cleanup()
    {
        // Each test's handler starts the library afresh; this one leaves nothing connected behind.
        DiscordHandler(QString()).initDiscordHandler();
        // The order matters: the handler above has let go of its connection, then the server goes,
        // and the folder with its socket comes last.
        _server.reset();
        qputenv("XDG_RUNTIME_DIR", _savedRuntimeDir);
        _dir.reset();
    }

    void startTimeIsTakenAtCreation()
    {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const DiscordHandler handler(applicationId);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        // Both bounds are inclusive, as all three times can fall into the same millisecond.
        QVERIFY(handler.startTime() >= before);
        QVERIFY(handler.startTime() <= after);
        QVERIFY(!handler.isStarted());
    }

    void nothingHappensBeforeInit()
    {
        DiscordHandler recordingHandler(applicationId, QStringLiteral(RECORDING_DIR));
        recordingHandler.updatePresence(QStringLiteral("Titel"), QStringLiteral("Anna"));
        // Loading the library here does not count as a call, so both counters still stand at the
        // zero that init left.
        QCOMPARE(recorded(RECORDING_DIR).initializeCalls, 0);
        QCOMPARE(recorded(RECORDING_DIR).updateCalls, 0);

        DiscordHandler handler(applicationId);
        handler.updatePresence(QStringLiteral("Titel"), QStringLiteral("Anna"));
        // A started library would connect in its own time: proving none comes takes a real wait.
        QTest::qWait(300);
        QCOMPARE(_server->connectionCount(), 0);
        QVERIFY(!handler.isStarted());
    }

    void publishesTitleAndModerator()
    {
        DiscordHandler handler(applicationId);
        handler.initDiscordHandler();
        QVERIFY(handler.isStarted());
        // The handshake arrives through the event loop after initDiscordHandler has returned, so
        // it is waited for.
        QTRY_COMPARE(_server->handshakes().size(), 1);
        QCOMPARE(_server->handshakes().first().value(QStringLiteral("client_id")).toString(), applicationId);

        handler.updatePresence(QStringLiteral("Grüße aus Köln – Live"), QStringLiteral("Jörg"));
        QTRY_COMPARE(_server->activityCommands().size(), 1);
        const QJsonObject command = _server->activityCommands().first();
        QCOMPARE(command.value(QStringLiteral("args")).toObject().value(QStringLiteral("pid")).toInteger(),
                 QCoreApplication::applicationPid());
        // The complete activity: as the whole is compared, an extra key such as an empty party or
        // small image would fail too.
        const QJsonObject expected{
            {QStringLiteral("state"), QStringLiteral("Grüße aus Köln – Live")},
            {QStringLiteral("details"), QStringLiteral("Jörg")},
            {QStringLiteral("timestamps"), QJsonObject{{QStringLiteral("start"), handler.startTime()}}},
            {QStringLiteral("assets"),
             QJsonObject{{QStringLiteral("large_image"), QStringLiteral("assets/discord_icon.png")},
                         {QStringLiteral("large_text"), QStringLiteral("VARNEL-RADIO Icon")}}},
            {QStringLiteral("instance"), false}};
        // QJsonObject keeps its keys sorted, so equal objects give equal text whatever the order
        // they were built in, and a failure prints both.
        QCOMPARE(QJsonDocument(activityOf(command)).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    void statusTexts_data()
    {
        QTest::addColumn<bool>("statusSet");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("moderator");
        QTest::addColumn<QJsonValue>("expectedState"); // undefined: left out
        QTest::addColumn<QJsonValue>("expectedDetails");

        // The dash stands for an empty text in a status that was set, and the space brings it to
        // the two characters Discord asks for.
        QTest::newRow("empty title and moderator show as a padded -")
            << true << QString() << QString() << QJsonValue(QStringLiteral("- ")) << QJsonValue(QStringLiteral("- "));
        // The padding goes by characters, not bytes: "Ö" takes two bytes in UTF-8 and still gets
        // its space.
        QTest::newRow("one-letter moderator padded")
            << true << QStringLiteral("Ö") << QStringLiteral("J") << QJsonValue(QStringLiteral("Ö "))
            << QJsonValue(QStringLiteral("J "));
        // Umlauts take two bytes each. The title has 200 bytes and is cut to 64 umlauts, exactly
        // 128. The moderator has 1 + 140; 63 umlauts make 127 bytes, and a 64th would end at 129,
        // so the cut falls one byte short of the limit.
        QTest::newRow("long title cut at 128 bytes between umlauts")
            << true << QStringLiteral("ä").repeated(100) << QStringLiteral("x") + QStringLiteral("ü").repeated(70)
            << QJsonValue(QStringLiteral("ä").repeated(64))
            << QJsonValue(QStringLiteral("x") + QStringLiteral("ü").repeated(63));
        // Undefined is what QJsonObject gives for a key it does not have, so this row asks for the
        // keys to be absent, not empty.
        QTest::newRow("no status yet: empty texts left out")
            << false << QString() << QString() << QJsonValue(QJsonValue::Undefined)
            << QJsonValue(QJsonValue::Undefined);
    }

    void statusTexts()
    {
        QFETCH(bool, statusSet);
        QFETCH(QString, text);
        QFETCH(QString, moderator);
        QFETCH(QJsonValue, expectedState);
        QFETCH(QJsonValue, expectedDetails);

        StationStatus status;
        // A status that was never set keeps its initial texts, which is the case of the last row.
        if (statusSet) {
            status.setData(text, moderator, QString(), false);
        }
        DiscordHandler handler(applicationId);
        handler.initDiscordHandler();
        handler.updatePresence(status.text(), status.aktivermod());
        QTRY_COMPARE(_server->activityCommands().size(), 1);
        const QJsonObject activity = activityOf(_server->activityCommands().first());
        QCOMPARE(activity.value(QStringLiteral("state")), expectedState);
        QCOMPARE(activity.value(QStringLiteral("details")), expectedDetails);
    }

    void reinitialisingKeepsTheStartTime()
    {
        DiscordHandler handler(applicationId);
        handler.initDiscordHandler();
        handler.updatePresence(QStringLiteral("Eins"), QStringLiteral("Anna"));
        QTRY_COMPARE(_server->activityCommands().size(), 1);

        // A start time taken anew from here on would differ from the first.
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > handler.startTime());
        handler.initDiscordHandler();
        QVERIFY(handler.isStarted());
        handler.updatePresence(QStringLiteral("Zwei"), QStringLiteral("Anna"));
        QTRY_COMPARE(_server->activityCommands().size(), 2);
        // The second start shakes hands again, under the same application id.
        QCOMPARE(_server->handshakes().size(), 2);
        QCOMPARE(_server->handshakes().last().value(QStringLiteral("client_id")).toString(), applicationId);
        // The first connection may close a little after the second opens, so the count is given
        // time to fall to one.
        QTRY_COMPARE(_server->openConnections(), 1);

        const auto startOf = [](const QJsonObject &command) {
            return activityOf(command)
                .value(QStringLiteral("timestamps"))
                .toObject()
                .value(QStringLiteral("start"))
                .toInteger();
        };
        // The command sent before the second start and the one sent after it both have to carry
        // the handler's own time.
        QCOMPARE(startOf(_server->activityCommands().first()), handler.startTime());
        QCOMPARE(startOf(_server->activityCommands().last()), handler.startTime());
    }

    // The connection as Discord tells it: ready, an error answer that keeps it, lost and tried
    // again, and no Discord at all.
    void connectionFollowsDiscord()
    {
        DiscordHandler handler(applicationId);
        QCOMPARE(handler.connection(), DiscordHandler::Connection::NotStarted);
        QVERIFY(handler.initDiscordHandler());
        QCOMPARE(handler.connection(), DiscordHandler::Connection::Connecting);
        QTRY_COMPARE(handler.connection(), DiscordHandler::Connection::Connected);

        // The error is followed by a ping, opcode 3. Frames are read in order, so once the pong,
        // opcode 4, is back, the error has been read as well. Without it, the check for Connected
        // could pass before the error had arrived.
        _server->send(1, R"({"cmd":"SET_ACTIVITY","evt":"ERROR","nonce":"1","data":{"code":4000,"message":"x"}})");
        _server->send(3, "[0]");
        QTRY_COMPARE(_server->framesWithOpcode(4).size(), 1);
        QCOMPARE(handler.connection(), DiscordHandler::Connection::Connected);

        _server->close();
        // The loss is first taken as something to retry; the state turns to NotRunning only when
        // the new attempts find no server.
        QTRY_COMPARE(handler.connection(), DiscordHandler::Connection::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(handler.connection(), DiscordHandler::Connection::NotRunning, 5000);
    }

    void callsTheLibraryWithTheRecord()
    {
        DiscordHandler handler(applicationId, QStringLiteral(RECORDING_DIR));
        handler.initDiscordHandler();
        // A reference to the library's live record: the calls made further down show up in it
        // without fetching it again.
        const RecordedPresenceCalls &calls = recorded(RECORDING_DIR);
        QCOMPARE(calls.initializeCalls, 1);
        QCOMPARE(text(calls.applicationId), applicationId);
        QVERIFY(!calls.handlersPointerIsNull);
        // It hears how the connection goes, and subscribes to nothing else.
        QVERIFY(calls.handlers.ready && calls.handlers.disconnected && calls.handlers.errored);
        QVERIFY(!calls.handlers.joinGame && !calls.handlers.spectateGame && !calls.handlers.joinRequest);
        QCOMPARE(calls.autoRegister, 1);
        // Empty and not "(null)": the library gets a pointer to an empty text.
        QCOMPARE(text(calls.optionalSteamId), QString());

        // An empty record value goes as an empty text, not as a null pointer.
        handler.updatePresence(QString(), QString());
        QCOMPARE(calls.updateCalls, 1);
        QCOMPARE(text(calls.state), QString());
        QCOMPARE(text(calls.details), QString());

        handler.updatePresence(QStringLiteral("Grüße"), QStringLiteral("Jörg"));
        QCOMPARE(calls.updateCalls, 2);
        QVERIFY(!calls.presencePointerIsNull);
        QCOMPARE(text(calls.state), QStringLiteral("Grüße"));
        QCOMPARE(text(calls.details), QStringLiteral("Jörg"));
        QCOMPARE(calls.startTimestamp, handler.startTime());
        QCOMPARE(calls.endTimestamp, qint64(0));
        QCOMPARE(text(calls.largeImageKey), QStringLiteral("assets/discord_icon.png"));
        QCOMPARE(text(calls.largeImageText), QStringLiteral("VARNEL-RADIO Icon"));
        QCOMPARE(text(calls.smallImageKey), QString());
        QCOMPARE(text(calls.smallImageText), QString());
        // The party id is the one text passed as a null pointer; the other unused texts go as
        // empty ones.
        QCOMPARE(text(calls.partyId), QStringLiteral("(null)"));
        QCOMPARE(calls.partySize, 0);
        QCOMPARE(calls.partyMax, 0);
        QCOMPARE(text(calls.matchSecret), QString());
        QCOMPARE(text(calls.joinSecret), QString());
        QCOMPARE(text(calls.spectateSecret), QString());
        QCOMPARE(calls.instance, qint8(0));

        // A second start calls the library again even though it is already loaded.
        handler.initDiscordHandler();
        QCOMPARE(calls.initializeCalls, 2);
        QCOMPARE(text(calls.applicationId), applicationId);
    }

    void missingLibraryFailsWithoutConnecting()
    {
        QTemporaryDir emptyFolder;
        DiscordHandler handler(applicationId, emptyFolder.path());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot load the presence library:")));
        // The expected warning is part of the check: ignoreMessage fails the test if it never
        // comes.
        QVERIFY(!handler.initDiscordHandler());
        QVERIFY(!handler.isStarted());
        // An update after a failed start is dropped and does not try to start again.
        handler.updatePresence(QStringLiteral("Titel"), QStringLiteral("Anna"));
        QVERIFY(!handler.isStarted());
    }

    // A library without one of its entry points is reported under the presence's category:
    // without Discord_Initialize at the start; without Discord_UpdatePresence once, not on
    // every status change.
    void missingEntryPoints()
    {
        DiscordHandler withoutInitialize(applicationId, QStringLiteral(NO_INITIALIZE_DIR));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Cannot start the presence:.*Discord_Initialize")));
        QVERIFY(!withoutInitialize.initDiscordHandler());
        QVERIFY(!withoutInitialize.isStarted());
        withoutInitialize.updatePresence(QStringLiteral("Titel"), QStringLiteral("Anna"));
        // The failed start has to keep later updates away from the library as well.
        QCOMPARE(recorded(NO_INITIALIZE_DIR).updateCalls, 0);

        DiscordHandler withoutUpdate(applicationId, QStringLiteral(NO_UPDATE_DIR));
        // The start succeeds, since the missing function is noticed only when the first presence
        // is to be published.
        QVERIFY(withoutUpdate.initDiscordHandler());
        QVERIFY(withoutUpdate.isStarted());
        QCOMPARE(recorded(NO_UPDATE_DIR).initializeCalls, 1);
        const QRegularExpression notPublished(
            QStringLiteral("^The presence is not published:.*Discord_UpdatePresence"));
        // The first warning is expected; any further one fails the test.
        QTest::ignoreMessage(QtWarningMsg, notPublished);
        QTest::failOnWarning(notPublished);
        withoutUpdate.updatePresence(QStringLiteral("Titel"), QStringLiteral("Anna"));
        withoutUpdate.updatePresence(QStringLiteral("Titel 2"), QStringLiteral("Anna"));
        // A presence that cannot be published does not stop the handler.
        QVERIFY(withoutUpdate.isStarted());

        // A new client says it again, once.
        QVERIFY(withoutUpdate.initDiscordHandler());
        // failOnWarning stays in force until the test ends, so the one warning of the new client
        // has to be allowed separately; the update after it must be silent.
        QTest::ignoreMessage(QtWarningMsg, notPublished);
        withoutUpdate.updatePresence(QStringLiteral("Titel 3"), QStringLiteral("Anna"));
        withoutUpdate.updatePresence(QStringLiteral("Titel 4"), QStringLiteral("Anna"));
    }

private:
    std::unique_ptr<QTemporaryDir> _dir;
    // The value from before the test, put back by cleanup so that the next test starts from the
    // real environment.
    QByteArray _savedRuntimeDir;
    std::unique_ptr<FakeDiscordServer> _server;
};

// An application object without a GUI is enough: the tests need its event loop for the sockets,
// not a display.
QTEST_GUILESS_MAIN(TestDiscordHandler)
#include "test_discordhandler.moc"
