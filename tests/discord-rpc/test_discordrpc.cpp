/*
 * Drives the Discord RPC shared library through its two C entry points and checks the frames that
 * reach a fake Discord server on a Unix socket. The library is loaded once with dlopen; each test
 * then gets a fresh temporary folder, named by XDG_RUNTIME_DIR, and a new server, while handler
 * calls are recorded in a global list. A test typically starts listening, initialises the library,
 * waits for READY and sends presence records. Waiting goes through polling macros that keep the
 * event loop turning. Cleanup resets the library before the server and the folder go.
 */
#include "discord_rpc.h"
#include "fakediscordserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

namespace {
// The variables that may name the socket folder, in the order findsTheSocket_data() expects them
// to be tried. Position matters: init() saves the old values in this order and cleanup() restores
// them by index, with a bound of 4 that must match the length of this array.
const char *const socketVariables[] = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};

// One recorded handler call. The code stays 0 for ready, which carries none.
struct HandlerCall {
    QString kind;
    int code = 0;
    QString text; // the message, or for ready the user as "id/name/discriminator/avatar"
};
// Global because the handlers are plain C function pointers: a lambda that becomes one cannot
// capture, so it has no way to reach the test object. init() empties the list before each test.
QList<HandlerCall> handlerCalls;
// When set, the ready handler initialises the library again with this application ID.
const char *reinitializeFromReady = nullptr;
// Global so that the ready handler can reach it too. decltype ties the pointer to the header's
// declaration, so a changed signature shows when the calls are compiled and not as a bad call at
// run time.
decltype(&Discord_Initialize) initializeLibrary = nullptr;

int callsOf(const QString &kind)
{
    int count = 0;
    // std::as_const selects the const iterators, so the loop cannot make the implicitly shared
    // list detach.
    for (const HandlerCall &call : std::as_const(handlerCalls)) {
        count += call.kind == kind ? 1 : 0;
    }
    return count;
}

// Handlers not set here stay null through the empty braces. Callers pass the address of a local
// table that is gone while the connection lives on, so the tests count on the library having
// copied it during Discord_Initialize.
DiscordEventHandlers recordingHandlers()
{
    DiscordEventHandlers handlers{};
    handlers.ready = [](const DiscordUser *user) {
        handlerCalls.append({QStringLiteral("ready"), 0,
                             QStringList{QString::fromUtf8(user->userId), QString::fromUtf8(user->username),
                                         QString::fromUtf8(user->discriminator), QString::fromUtf8(user->avatar)}
                                 .join(QLatin1Char('/'))});
        // The ID is taken and cleared before the library is initialised again. The READY of the
        // new connection then finds null and the chain ends after one round; left in place, it
        // would start another connection on every READY.
        if (const char *id = std::exchange(reinitializeFromReady, nullptr)) {
            DiscordEventHandlers again = recordingHandlers();
            initializeLibrary(id, &again, 0, nullptr);
        }
    };
    handlers.disconnected = [](int code, const char *message) {
        handlerCalls.append({QStringLiteral("disconnected"), code, QString::fromUtf8(message)});
    };
    handlers.errored = [](int code, const char *message) {
        handlerCalls.append({QStringLiteral("errored"), code, QString::fromUtf8(message)});
    };
    return handlers;
}

// A presence record whose texts it owns; an absent text is passed as a null pointer.
struct PresenceInput {
    // An optional tells a null pointer from an empty text, two inputs the library must both
    // accept: an unset field is passed as null, one set to "" as a pointer to a terminating zero.
    std::optional<QByteArray> state, details, largeImageKey, largeImageText, smallImageKey, smallImageText, partyId,
        matchSecret, joinSecret, spectateSecret;
    qint64 startTimestamp = 0;
    qint64 endTimestamp = 0;
    int partySize = 0;
    int partyMax = 0;
    qint8 instance = 0;

    // The record only borrows the texts. This object must outlive it and stay unchanged until the
    // library call has returned.
    DiscordRichPresence record() const
    {
        const auto text = [](const std::optional<QByteArray> &value) { return value ? value->constData() : nullptr; };
        DiscordRichPresence presence{};
        presence.state = text(state);
        presence.details = text(details);
        presence.startTimestamp = startTimestamp;
        presence.endTimestamp = endTimestamp;
        presence.largeImageKey = text(largeImageKey);
        presence.largeImageText = text(largeImageText);
        presence.smallImageKey = text(smallImageKey);
        presence.smallImageText = text(smallImageText);
        presence.partyId = text(partyId);
        presence.partySize = partySize;
        presence.partyMax = partyMax;
        presence.matchSecret = text(matchSecret);
        presence.joinSecret = text(joinSecret);
        presence.spectateSecret = text(spectateSecret);
        presence.instance = instance;
        return presence;
    }
};

// Keep the result in a variable while its record is in use: withState("x").record() would point to
// text that is freed at the end of the statement.
PresenceInput withState(const QByteArray &state)
{
    PresenceInput input;
    input.state = state;
    return input;
}

// Gives JSON as bytes that can be compared directly: QJsonObject keeps its keys sorted, so the
// order in which the library wrote them does not matter. QJsonDocument holds only an object or an
// array, so another value is wrapped, and 5 becomes [5].
QByteArray compact(const QJsonValue &value)
{
    return value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

// A missing step yields an empty object, so this cannot tell an absent activity from an empty one.
// Where that matters, the test looks at args itself.
QJsonObject activityOf(const QJsonObject &command)
{
    return command.value(QStringLiteral("args")).toObject().value(QStringLiteral("activity")).toObject();
}

QString stateOf(const QJsonObject &command)
{
    return activityOf(command).value(QStringLiteral("state")).toString();
}

// A socket file that nobody listens on, as a crashed Discord leaves behind.
bool createStaleSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure was zeroed and at most one byte less than its size is copied, so the path is
    // always terminated; a longer one would be cut.
    std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() alone creates the file. Without listen(), and with the descriptor closed below, the
    // file stays behind and a connection to it is refused.
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return bound;
}
} // namespace

// QTest::addColumn and QFETCH carry the value through the meta-type system, which needs this
// declaration at global scope.
Q_DECLARE_METATYPE(PresenceInput)

class TestDiscordRpc : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // RTLD_NOW resolves the symbols here, so a missing dependency fails this step and not a
        // later call. RTLD_LOCAL keeps the library's symbols out of the global scope; its two
        // functions are reached through dlsym().
        _library = dlopen(DISCORD_RPC_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(_library, dlerror());
        initializeLibrary = reinterpret_cast<decltype(&Discord_Initialize)>(dlsym(_library, "Discord_Initialize"));
        _updatePresence =
            reinterpret_cast<decltype(&Discord_UpdatePresence)>(dlsym(_library, "Discord_UpdatePresence"));
        QVERIFY(initializeLibrary);
        QVERIFY(_updatePresence);
    }

    void init()
    {
        // Directly under /tmp: the deepest socket path below must fit the 108 bytes of a socket
        // address wherever the build tree lies.
        _dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ipc-XXXXXX"));
        QVERIFY(_dir->isValid());
        // A variable that is not set gives a null QByteArray and one set to nothing an empty one;
        // cleanup() relies on that difference.
        for (const char *variable : socketVariables) {
            _savedEnvironment.append(qgetenv(variable));
        }
        // Set before the library is initialised, so that it looks in the test's folder and does
        // not meet a real Discord of the user who runs the tests.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_dir->path()));
        _server = std::make_unique<FakeDiscordServer>();
        handlerCalls.clear();
        reinitializeFromReady = nullptr;
    }

    void cleanup()
    {
        // An empty application ID drops the connection and starts none, so nothing carries over.
        initializeLibrary("", nullptr, 0, nullptr);
        // The server goes only after the library has let go of its connection; the other way
        // round, the library would see a lost connection and could call handlers between two
        // tests.
        _server.reset();
        for (int index = 0; index < 4; ++index) {
            if (_savedEnvironment.at(index).isNull()) {
                qunsetenv(socketVariables[index]);
            } else {
                qputenv(socketVariables[index], _savedEnvironment.at(index));
            }
        }
        // init() appends, so the list must be empty for the indexes to match socketVariables in
        // the next test.
        _savedEnvironment.clear();
        _dir.reset();
    }

    void exportsOnlyTheTwoEntryPoints()
    {
        QProcess nm;
        nm.start(QStringLiteral("nm"),
                 {QStringLiteral("-D"), QStringLiteral("--defined-only"), QStringLiteral(DISCORD_RPC_LIBRARY)});
        QVERIFY(nm.waitForFinished(60000));
        QCOMPARE(nm.exitCode(), 0);
        QStringList names;
        for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
            // A line of nm holds address, type letter and name, as in "0000 T name". The empty
            // piece after the last newline has a single column and is dropped by the size check
            // below.
            const QList<QByteArray> columns = line.simplified().split(' ');
            // The undefined-behaviour sanitizer checks object types at run time and so keeps the
            // type information of Qt classes visible, as weak objects; they are no entry points.
            const bool typeInformation =
                columns.value(1) == "V" && (columns.value(2).startsWith("_ZTI") || columns.value(2).startsWith("_ZTS"));
            if (columns.size() == 3 && !typeInformation) {
                names.append(QString::fromLatin1(columns.at(2)));
            }
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Discord_Initialize"), QStringLiteral("Discord_UpdatePresence")}));
    }

    void handshakeReadyAndActivity()
    {
        // Holds READY back so that the test decides when the connection becomes usable.
        _server->setAnswersHandshake(false);
        QVERIFY(_server->listen(socketPath()));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("1234567890", &handlers, 1, "");

        QTRY_COMPARE(_server->handshakes().size(), 1);
        QCOMPARE(compact(_server->handshakes().first()), QByteArray(R"({"client_id":"1234567890","v":1})"));

        // Commands before READY would be lost: the presence waits for it, and only the newest goes.
        _updatePresence(nullptr);
        // The input stays a named variable because the record points into it.
        const PresenceInput first = withState("Erster");
        DiscordRichPresence record = first.record();
        _updatePresence(&record);
        const PresenceInput second = withState("Zweiter");
        record = second.record();
        _updatePresence(&record);
        // The answer to a ping goes behind anything the library wrote before it.
        _server->send(3, "[0]");
        // The pong proves that the library has handled the ping, so any activity it had sent too
        // early would have arrived by now. The zero checked next therefore needs no waiting time.
        QTRY_COMPARE(_server->framesWithOpcode(4).size(), 1);
        QCOMPARE(_server->framesWithOpcode(1).size(), 0);
        QCOMPARE(callsOf(QStringLiteral("ready")), 0);

        _server->sendReady();
        QTRY_COMPARE(_server->activityCommands().size(), 1);
        QCOMPARE(handlerCalls.size(), 1);
        QCOMPARE(handlerCalls.first().kind, QStringLiteral("ready"));
        QCOMPARE(handlerCalls.first().text, QStringLiteral("4242/Hörer/0/abc"));

        QJsonObject command = _server->activityCommands().first();
        QCOMPARE(command.value(QStringLiteral("cmd")).toString(), QStringLiteral("SET_ACTIVITY"));
        // The library runs inside the test process, so the process ID it reports is the test's
        // own.
        QCOMPARE(command.value(QStringLiteral("args")).toObject().value(QStringLiteral("pid")).toInteger(),
                 QCoreApplication::applicationPid());
        QCOMPARE(stateOf(command), QStringLiteral("Zweiter"));
        // The nonce is kept for comparison with that of the next command; its form is left open.
        const QString firstNonce = command.value(QStringLiteral("nonce")).toString();
        QVERIFY(!firstNonce.isEmpty());

        // Once ready, every update goes out at once, each with a nonce of its own.
        const PresenceInput third = withState("Dritter");
        record = third.record();
        _updatePresence(&record);
        QTRY_COMPARE(_server->activityCommands().size(), 2);
        command = _server->activityCommands().last();
        QCOMPARE(stateOf(command), QStringLiteral("Dritter"));
        QVERIFY(!command.value(QStringLiteral("nonce")).toString().isEmpty());
        QVERIFY(command.value(QStringLiteral("nonce")).toString() != firstNonce);

        // A null record clears the presence: a command without an activity.
        _updatePresence(nullptr);
        QTRY_COMPARE(_server->activityCommands().size(), 3);
        command = _server->activityCommands().last();
        // Looks for the key itself, since activityOf() would return an empty object for an empty
        // activity as well.
        QVERIFY(!command.value(QStringLiteral("args")).toObject().contains(QStringLiteral("activity")));
        QCOMPARE(_server->connectionCount(), 1);
    }

    // Each row pairs an input with the exact JSON of its activity. The keys stand in sorted order
    // at every level, as compact() writes them.
    void activityFields_data()
    {
        QTest::addColumn<PresenceInput>("input");
        QTest::addColumn<QByteArray>("expectedActivity");

        PresenceInput every;
        every.state = "Grüße aus Köln";
        every.details = "Jörg";
        every.startTimestamp = 1700000000123;
        every.endTimestamp = 1700000999000;
        every.largeImageKey = "assets/discord_icon.png";
        every.largeImageText = "VARNEL-RADIO Icon";
        every.smallImageKey = "small";
        every.smallImageText = "Klein";
        every.partyId = "party1";
        every.partySize = 2;
        every.partyMax = 5;
        every.matchSecret = "m1";
        every.joinSecret = "j1";
        every.spectateSecret = "s1";
        every.instance = 1;
        // The literal is broken after \x9f because the next letter, e, is a hexadecimal digit and
        // would otherwise be read as part of the escape.
        QTest::newRow("every field")
            << every
            << QByteArray(
                   "{\"assets\":{\"large_image\":\"assets/discord_icon.png\",\"large_text\":\"VARNEL-RADIO Icon\","
                   "\"small_image\":\"small\",\"small_text\":\"Klein\"},\"details\":\"J\xc3\xb6rg\",\"instance\":true,"
                   "\"party\":{\"id\":\"party1\",\"size\":[2,5]},\"secrets\":{\"join\":\"j1\",\"match\":\"m1\","
                   "\"spectate\":\"s1\"},\"state\":\"Gr\xc3\xbc\xc3\x9f"
                   "e aus K\xc3\xb6ln\","
                   "\"timestamps\":{\"end\":1700000999000,\"start\":1700000000123}}");

        // Only some texts are set to "", the others stay null, so one row covers both. With
        // nothing left to say, assets, secrets, party and timestamps vanish as whole groups and
        // just the instance flag remains.
        PresenceInput empty;
        empty.state = "";
        empty.largeImageKey = "";
        empty.largeImageText = "";
        empty.smallImageKey = "";
        empty.smallImageText = "";
        empty.matchSecret = "";
        empty.joinSecret = "";
        empty.spectateSecret = "";
        QTest::newRow("empty and null texts, zero times left out") << empty << QByteArray(R"({"instance":false})");

        // partyMax stays 0, so the size of 3 is not sent and no party object appears. The missing
        // end time does not hold back the start time.
        PresenceInput startOnly;
        startOnly.startTimestamp = 5;
        startOnly.partySize = 3;
        QTest::newRow("start alone; a party size without maximum")
            << startOnly << QByteArray(R"({"instance":false,"timestamps":{"start":5}})");

        // A shown text of one character gets a space, so "-" becomes "- ". Characters count here,
        // not bytes: the four-byte note is padded too. Image key, party ID and secret are
        // identifiers and go out as they are, since a space would change them.
        PresenceInput single;
        single.state = "-";
        single.details = "\xc3\xbc";
        single.largeImageText = "x";
        single.smallImageText = "\xf0\x9f\x8e\xb5";
        single.largeImageKey = "k";
        single.partyId = "p";
        single.joinSecret = "j";
        QTest::newRow("one character padded, identifiers kept")
            << single
            << QByteArray(
                   "{\"assets\":{\"large_image\":\"k\",\"large_text\":\"x \",\"small_text\":\"\xf0\x9f\x8e\xb5 \"},"
                   "\"details\":\"\xc3\xbc \",\"instance\":false,\"party\":{\"id\":\"p\"},"
                   "\"secrets\":{\"join\":\"j\"},\"state\":\"- \"}");

        // The details are two characters in four bytes and the state two in two; neither is
        // padded.
        PresenceInput two;
        two.state = "ab";
        two.details = "\xc3\x9f\xc3\xbc";
        QTest::newRow("two characters kept")
            << two << QByteArray("{\"details\":\"\xc3\x9f\xc3\xbc\",\"instance\":false,\"state\":\"ab\"}");

        // Two bytes for each letter: 64 of them are exactly 128 bytes, so the limit is met but not
        // passed.
        const QByteArray umlauts64 = QByteArray("\xc3\xa4").repeated(64);
        PresenceInput limit;
        limit.state = QByteArray(128, 'a');
        limit.details = umlauts64;
        QTest::newRow("128 bytes kept") << limit
                                        << "{\"details\":\"" + umlauts64 + "\",\"instance\":false,\"state\":\""
                + QByteArray(128, 'a') + "\"}";

        // Lengths are in bytes. 127 letters and a two-byte ü make 129; a cut at 128 would split
        // the ü, so 127 remain. 126 letters and a four-byte note make 130 and end at 126. The
        // image key keeps x and 63 ö, 127 bytes, as a 64th would reach 129.
        PresenceInput longer;
        longer.state = QByteArray(129, 'a');
        longer.details = QByteArray(127, 'a') + "\xc3\xbc";
        longer.largeImageText = QByteArray("\xc3\xa4").repeated(65);
        longer.smallImageText = QByteArray(126, 'a') + "\xf0\x9f\x8e\xb5";
        longer.largeImageKey = "x" + QByteArray("\xc3\xb6").repeated(100);
        QTest::newRow("cut at 128 bytes on a character boundary")
            << longer
            << "{\"assets\":{\"large_image\":\"x" + QByteArray("\xc3\xb6").repeated(63) + "\",\"large_text\":\""
                + umlauts64 + "\",\"small_text\":\"" + QByteArray(126, 'a') + "\"},\"details\":\""
                + QByteArray(127, 'a') + "\",\"instance\":false,\"state\":\"" + QByteArray(128, 'a') + "\"}";

        // The byte 0xff cannot occur in UTF-8 and turns into U+FFFD, written as the bytes ef bf
        // bd. It counts as a character, so "a" and its replacement need no padding.
        PresenceInput malformed;
        malformed.state = "a\xff";
        malformed.details = "ok\"\n<b>";
        QTest::newRow("malformed UTF-8 replaced, quotes escaped")
            << malformed << QByteArray("{\"details\":\"ok\\\"\\n<b>\",\"instance\":false,\"state\":\"a\xef\xbf\xbd\"}");
    }

    void activityFields()
    {
        QFETCH(PresenceInput, input);
        QFETCH(QByteArray, expectedActivity);
        connectUntilReady();
        // A failed QVERIFY inside a helper returns from the helper only. Without this check the
        // test would go on without a ready connection and report follow-up failures.
        if (QTest::currentTestFailed()) {
            return;
        }

        {
            // The record lives in a block of its own, so it is gone before the answer is awaited,
            // and the assignment after the block releases the texts it pointed to. A library that
            // had kept pointers would send something else.
            const DiscordRichPresence record = input.record();
            _updatePresence(&record);
        }
        // The library copied everything during the call.
        input = PresenceInput();

        QTRY_COMPARE(_server->activityCommands().size(), 1);
        QCOMPARE(compact(activityOf(_server->activityCommands().first())), expectedActivity);
    }

    void pingIsAnsweredWithPong()
    {
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        _server->send(3, "{\"n\":17}");
        QTRY_COMPARE(_server->framesWithOpcode(4).size(), 1);
        // The payload must come back byte for byte, not just as equal JSON.
        QCOMPARE(_server->framesWithOpcode(4).first().payload, QByteArray("{\"n\":17}"));
        QCOMPARE(_server->connectionCount(), 1);
    }

    void framesInPiecesAndTogether()
    {
        _server->setAnswersHandshake(false);
        QVERIFY(_server->listen(socketPath()));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("77", &handlers, 1, "");
        QTRY_COMPARE(_server->handshakes().size(), 1);

        // A ping and READY in one write, the READY itself arriving a few bytes at a time.
        const QByteArray bytes =
            FakeDiscordServer::frame(3, "[1]") + FakeDiscordServer::frame(1, FakeDiscordServer::readyMessage());
        // A frame starts with eight bytes of opcode and length, so the first piece of seven ends
        // inside the ping's header. The ping is 11 bytes long, so the second piece holds its last
        // four and the first three of READY: one read can both finish a frame and begin another.
        for (qsizetype offset = 0; offset < bytes.size(); offset += 7) {
            _server->sendRaw(bytes.mid(offset, 7));
            // Apart in time, so the library reads them piece by piece; a piece short of a whole
            // frame shows nowhere, so there is nothing to wait on.
            QTest::qWait(5);
        }
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 1);
        QCOMPARE(_server->framesWithOpcode(4).size(), 1);
        QCOMPARE(_server->framesWithOpcode(4).first().payload, QByteArray("[1]"));
        // Still the first connection: an incomplete frame is no reason to drop it.
        QCOMPARE(_server->connectionCount(), 1);
    }

    void reconnectsAndResendsNewestPresence()
    {
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        const PresenceInput before = withState("Vorher");
        DiscordRichPresence record = before.record();
        _updatePresence(&record);
        QTRY_COMPARE(_server->activityCommands().size(), 1);

        _server->close();
        // Waits until the library has noticed the loss, so the update that follows really falls
        // into the time without a connection.
        QTRY_COMPARE(callsOf(QStringLiteral("disconnected")), 1);
        QCOMPARE(handlerCalls.last().code, DISCORD_CONNECTION_LOST);

        // Discord is away: the update is kept for later.
        const PresenceInput during = withState("Neuester");
        record = during.record();
        _updatePresence(&record);

        QVERIFY(_server->listen(socketPath()));
        QTRY_COMPARE_WITH_TIMEOUT(_server->handshakes().size(), 2, 15000);
        QTRY_COMPARE(_server->activityCommands().size(), 2);
        const FakeDiscordServer::Frame last = _server->framesWithOpcode(1).last();
        // Connections are numbered from 1, so 2 shows that the command came over the new one and
        // is not left from before.
        QCOMPARE(last.connection, 2);
        QCOMPARE(stateOf(last.json()), QStringLiteral("Neuester"));
        QCOMPARE(callsOf(QStringLiteral("ready")), 2);

        // And once more: the pause has grown, since the last connection did not stay up, but the
        // newest presence still arrives.
        _server->close();
        QVERIFY(_server->listen(socketPath()));
        // No update is made after this loss: the third command is the stored presence, sent again
        // by the library alone.
        QTRY_COMPARE_WITH_TIMEOUT(_server->activityCommands().size(), 3, 15000);
        QCOMPARE(stateOf(_server->activityCommands().last()), QStringLiteral("Neuester"));
    }

    // A Discord that says READY and hangs up at once is tried again after growing pauses (1, 2,
    // 4 s ...), not every second: only a connection that stays up resets the pause.
    void aDiscordThatHangsUpAfterReadyIsNotHammered()
    {
        _server->setHangsUpAfterReady(true);
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QList<qint64> handshakeTimes;
        // The handshake made during connectUntilReady() is left out, so index 0 of the times is
        // the second attempt, at about 1 s, index 1 the one at 3 s and index 2 the one at 7 s.
        const qsizetype earlier = _server->handshakes().size();
        const QMetaObject::Connection timing = connect(_server.get(), &FakeDiscordServer::frameReceived, this, [&] {
            // The signal also comes for frames that are no handshake, so a time is added only
            // while fewer are noted than handshakes have arrived.
            while (earlier + handshakeTimes.size() < _server->handshakes().size()) {
                handshakeTimes.append(clock.elapsed());
            }
        });
        // The slot refers to locals of this function. The guard is declared after them and is
        // destroyed first, so the slot is cut off before they die, also when a failing check
        // returns early.
        const auto stopTiming = qScopeGuard([timing] { disconnect(timing); });
        // Attempts at about 0, 1, 3 and 7 s: the pauses after the second and the third attempt
        // are 2 and 4 s, where a pause that started short again each time would be 1 s.
        QTRY_COMPARE_WITH_TIMEOUT(handshakeTimes.size(), 3, 20000);
        QCOMPARE(_server->connectionCount(), 4);
        // Timers may fire a little early, never by a tenth.
        QVERIFY2(handshakeTimes[1] - handshakeTimes[0] >= 1800,
                 QByteArray::number(handshakeTimes[1] - handshakeTimes[0]));
        QVERIFY2(handshakeTimes[2] - handshakeTimes[1] >= 3600,
                 QByteArray::number(handshakeTimes[2] - handshakeTimes[1]));
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 4);
    }

    // A Discord that takes the handshake and never says READY would hold the presence back for
    // good: after 10 s the connection is dropped as refused and tried again after the pause.
    void aHandshakeWithoutReadyIsDroppedAndTriedAgain()
    {
        _server->setAnswersHandshake(false);
        QVERIFY(_server->listen(socketPath()));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("42", &handlers, 1, "");
        QTRY_COMPARE(_server->handshakes().size(), 1);
        QElapsedTimer sinceHandshake;
        sinceHandshake.start();

        QTRY_COMPARE_WITH_TIMEOUT(callsOf(QStringLiteral("errored")), 1, 20000);
        const qint64 droppedAfter = sinceHandshake.elapsed();
        // The clock starts only once the test has seen the handshake, a little after the library
        // sent it, so slightly less than 10 s may be measured.
        QVERIFY2(droppedAfter >= 9800, QByteArray::number(droppedAfter));
        // The code is that of a lost connection, but the call goes to errored: disconnected is
        // kept for connections that had been ready.
        QCOMPARE(handlerCalls.last().code, DISCORD_CONNECTION_LOST);
        QTRY_COMPARE(_server->openConnections(), 0);

        // The next attempt follows the first pause, and a READY there is taken as usual.
        QTRY_COMPARE_WITH_TIMEOUT(_server->handshakes().size(), 2, 15000);
        // The first pause is 1 s; 900 ms leaves a tenth for an early timer.
        QVERIFY(sinceHandshake.elapsed() >= droppedAfter + 900);
        QCOMPARE(_server->connectionCount(), 2);
        _server->sendReady();
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 1);
    }

    // A Discord that stops reading cannot make the presence pile up without end: past a limit
    // the connection counts as lost, and the next one carries the newest presence.
    void aPeerThatDoesNotReadIsLeft()
    {
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        _server->setReading(false);
        // The number in front makes each text different, and with at most 105 bytes it stays below
        // the cut at 128. The padding fills the socket buffers sooner.
        const QByteArray padding(100, 'x');
        // The bound of 20000 ends the loop if the limit is never reached; the check after it then
        // fails instead of the test running on forever.
        for (int update = 0; update < 20000 && callsOf(QStringLiteral("disconnected")) == 0; ++update) {
            const PresenceInput input = withState(QByteArray::number(update) + padding);
            DiscordRichPresence record = input.record();
            _updatePresence(&record);
            // Lets pending events run at update 0, 500, 1000 and so on, so that socket events and
            // a handler call can get through during the loop, without the cost of doing it each
            // time.
            if (update % 500 == 0) {
                QCoreApplication::processEvents();
            }
        }
        QTRY_COMPARE(callsOf(QStringLiteral("disconnected")), 1);
        QCOMPARE(handlerCalls.last().code, DISCORD_CONNECTION_LOST);

        const PresenceInput newest = withState("Neuester");
        DiscordRichPresence record = newest.record();
        _updatePresence(&record);
        // Reading starts again only after the newest presence is handed over, so that the next
        // connection has it to send.
        _server->setReading(true);
        QTRY_COMPARE_WITH_TIMEOUT(_server->handshakes().size(), 2, 15000);
        // The server may first read old commands still buffered on the first connection, so a mere
        // count would prove nothing; the wait goes on until the last command is the newest. The
        // empty check must come first, as last() needs an element.
        QTRY_VERIFY(!_server->activityCommands().isEmpty()
                    && stateOf(_server->activityCommands().last()) == QStringLiteral("Neuester"));
        QCOMPARE(_server->framesWithOpcode(1).last().connection, 2);
    }

    // The same close frame reaches a different handler depending on whether READY had come:
    // errored for a refused handshake, disconnected for a connection that was in use.
    void closeFrames_data()
    {
        QTest::addColumn<bool>("afterReady");
        QTest::addColumn<QString>("expectedHandler");
        QTest::newRow("refused handshake") << false << QStringLiteral("errored");
        QTest::newRow("ready connection closed") << true << QStringLiteral("disconnected");
    }

    void closeFrames()
    {
        QFETCH(bool, afterReady);
        QFETCH(QString, expectedHandler);
        _server->setAnswersHandshake(afterReady);
        QVERIFY(_server->listen(socketPath()));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("1", &handlers, 1, "");
        QTRY_COMPARE(_server->handshakes().size(), 1);
        if (afterReady) {
            QTRY_COMPARE(callsOf(QStringLiteral("ready")), 1);
        }

        // Opcode 2 closes the connection. Code and message must reach the handler unchanged, in
        // place of the library's own codes.
        _server->send(2, R"({"code":4000,"message":"Invalid Client ID"})");
        QTRY_COMPARE(callsOf(expectedHandler), 1);
        QCOMPARE(handlerCalls.last().code, 4000);
        QCOMPARE(handlerCalls.last().text, QStringLiteral("Invalid Client ID"));
        QTRY_COMPARE(_server->openConnections(), 0);
        // It tries again by itself.
        QTRY_COMPARE_WITH_TIMEOUT(_server->handshakes().size(), 2, 15000);
    }

    void errorAnswerKeepsConnection()
    {
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        // An ERROR event answers one command and arrives as an ordinary message with opcode 1. It
        // is reported through errored, but unlike a close frame it leaves the connection in use.
        _server->send(1,
                      "{\"cmd\":\"SET_ACTIVITY\",\"data\":{\"code\":4000,\"message\":\"child \\\"activity\\\" fails\"},"
                      "\"evt\":\"ERROR\",\"nonce\":\"1\"}");
        QTRY_COMPARE(callsOf(QStringLiteral("errored")), 1);
        QCOMPARE(handlerCalls.last().code, 4000);
        QCOMPARE(handlerCalls.last().text, QStringLiteral("child \"activity\" fails"));

        const PresenceInput next = withState("Weiter");
        const DiscordRichPresence record = next.record();
        _updatePresence(&record);
        QTRY_COMPARE(_server->activityCommands().size(), 1);
        QCOMPARE(_server->connectionCount(), 1);
        QCOMPARE(_server->framesWithOpcode(1).last().connection, 1);
    }

    void unreadableInputDropsConnection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Starts from a frame with an empty payload and rewrites its length, which lies in bytes 4
        // to 7 with the lowest first: 0x10 in byte 6 is 0x100000, or 1048576. No payload follows,
        // so the library has to refuse by the header alone.
        QByteArray oversized = FakeDiscordServer::frame(1, "");
        oversized[4] = '\0';
        oversized[5] = '\0';
        oversized[6] = '\x10'; // 1 MiB announced
        QTest::newRow("oversized frame") << oversized;
        // The length of this frame is right; only the JSON inside breaks off.
        QTest::newRow("malformed JSON") << FakeDiscordServer::frame(1, "{\"cmd\":");
        QTest::newRow("JSON that is no object") << FakeDiscordServer::frame(1, "[1,2]");
        QTest::newRow("handshake opcode from the server") << FakeDiscordServer::frame(0, "{}");
        QTest::newRow("unknown opcode") << FakeDiscordServer::frame(9, "{}");
    }

    void unreadableInputDropsConnection()
    {
        QFETCH(QByteArray, bytes);
        connectUntilReady();
        if (QTest::currentTestFailed()) {
            return;
        }
        _server->sendRaw(bytes);
        QTRY_COMPARE(callsOf(QStringLiteral("disconnected")), 1);
        QCOMPARE(handlerCalls.last().code, DISCORD_PROTOCOL_ERROR);
        // After the protocol error the library connects again by itself, and the second READY
        // shows that nothing of the bad input is left in its read buffer.
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(QStringLiteral("ready")), 2, 15000);
        QCOMPARE(_server->connectionCount(), 2);
    }

    void findsTheSocket_data()
    {
        QTest::addColumn<QStringList>("variablesSet");
        QTest::addColumn<QString>("socketPath"); // below the folder of the first variable set
        QTest::addColumn<bool>("staleFirstSocket");

        const QStringList all{QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("TMPDIR"), QStringLiteral("TMP"),
                              QStringLiteral("TEMP")};
        QTest::newRow("XDG_RUNTIME_DIR first") << all << QStringLiteral("discord-ipc-0") << false;
        // mid(1) drops the first name, so the variables before the expected one are unset in these
        // rows.
        QTest::newRow("TMPDIR next") << all.mid(1) << QStringLiteral("discord-ipc-0") << false;
        QTest::newRow("TMP next") << all.mid(2) << QStringLiteral("discord-ipc-0") << false;
        QTest::newRow("TEMP last") << all.mid(3) << QStringLiteral("discord-ipc-0") << false;
        QTest::newRow("a later number") << all << QStringLiteral("discord-ipc-9") << false;
        QTest::newRow("flatpak folder") << all << QStringLiteral("app/com.discordapp.Discord/discord-ipc-0") << false;
        QTest::newRow("snap folder") << all << QStringLiteral("snap.discord/discord-ipc-3") << false;
        QTest::newRow("stale socket before the live one") << all << QStringLiteral("discord-ipc-1") << true;
    }

    void findsTheSocket()
    {
        QFETCH(QStringList, variablesSet);
        QFETCH(QString, socketPath);
        QFETCH(bool, staleFirstSocket);

        // Short folder names keep the socket paths within the 108 bytes a socket address holds.
        for (const char *variable : socketVariables) {
            // Removes the value set by init() too; cleanup() brings back the values from before
            // the test.
            qunsetenv(variable);
        }
        QString base;
        for (const QString &variable : variablesSet) {
            // The first letter and the length of the name keep the folders apart: x15, t6, t3 and
            // t4.
            const QString folder = _dir->filePath(variable.left(1).toLower() + QString::number(variable.size()));
            QVERIFY(QDir().mkpath(folder));
            qputenv(variable.toLatin1().constData(), QFile::encodeName(folder));
            // Only the first variable's folder receives a socket; the folders of the others exist
            // but stay empty.
            if (base.isEmpty()) {
                base = folder;
            }
        }
        const QString path = base + QLatin1Char('/') + socketPath;
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (staleFirstSocket) {
            QVERIFY(createStaleSocket(base + QStringLiteral("/discord-ipc-0")));
        }
        QVERIFY(_server->listen(path));

        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("5", &handlers, 1, "");
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 1);
        QCOMPARE(_server->connectionCount(), 1);
    }

    void ignoresASocketOfAnotherUser()
    {
        // Only root can give the child process another user ID.
        if (geteuid() != 0) {
            QSKIP("Running a listener as another user needs root");
        }
        // The folder is open to all, as /tmp is; another user's listener sits on the first name.
        QVERIFY(::chmod(QFile::encodeName(_dir->path()).constData(), 0777) == 0);
        const QByteArray foreignPath = QFile::encodeName(socketPath(0));
        // The child reports through this pipe that it is listening. Without it the library could
        // look for sockets before the foreign one exists, and the test would pass without testing
        // anything.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::alarm(60); // ends by itself should the test not end it
            ::close(ready[0]);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, foreignPath.constData(), sizeof address.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The group is changed before the user, since a process that has given up root may no
            // longer change its group. bind() comes after both, so the socket file and the
            // listener belong to the other user.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || fd < 0
                || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
                ::_exit(1);
            }
            // Written only once listen() has succeeded, so the byte itself is the proof.
            if (::write(ready[1], "x", 1) != 1) {
                ::_exit(1);
            }
            // The child never accepts, but must stay alive: the kernel completes connections to a
            // listening socket by itself, so the library could connect here and has to turn away
            // because of the owner.
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char signal = 0;
        // If the child fails it exits without writing. The parent's own write end is closed
        // already, so the read then returns 0 at once instead of blocking.
        const bool listening = ::read(ready[0], &signal, 1) == 1;
        ::close(ready[0]);
        // Set up before the first way out below, so the child is ended and reaped on a skip or a
        // failed check as well.
        const auto stopChild = qScopeGuard([child] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        });
        if (!listening) {
            QSKIP("No other user can listen in the test folder here");
        }

        // The test's own server takes the second name, which the library reaches only by passing
        // over the foreign socket at the first.
        QVERIFY(_server->listen(socketPath(1)));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("6", &handlers, 1, "");
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 1);
        QCOMPARE(_server->handshakes().size(), 1);
    }

    void connectsWhenDiscordStartsLater()
    {
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("8", &handlers, 1, "");
        const PresenceInput waiting = withState("Wartend");
        const DiscordRichPresence record = waiting.record();
        // Handed over before any server exists; the library must keep it through the failed
        // attempts.
        _updatePresence(&record);
        // Each attempt says that no Discord runs, a socket left behind by a crashed one too.
        QTRY_COMPARE(callsOf(QStringLiteral("errored")), 1);
        QCOMPARE(handlerCalls.first().code, DISCORD_NOT_RUNNING);
        QVERIFY(createStaleSocket(socketPath(0)));
        QTRY_COMPARE_WITH_TIMEOUT(callsOf(QStringLiteral("errored")), 2, 5000);
        QCOMPARE(handlerCalls.last().code, DISCORD_NOT_RUNNING);

        // The stale file still occupies the first name, so the live server takes the next one.
        QVERIFY(_server->listen(socketPath(1)));
        QTRY_COMPARE_WITH_TIMEOUT(_server->activityCommands().size(), 1, 15000);
        QCOMPARE(stateOf(_server->activityCommands().first()), QStringLiteral("Wartend"));
        QCOMPARE(callsOf(QStringLiteral("ready")), 1);
        // The last call is ready, so no further error was reported once the connection stood.
        QCOMPARE(handlerCalls.last().kind, QStringLiteral("ready"));
    }

    void reinitialisingStartsAfresh()
    {
        connectUntilReady("111");
        if (QTest::currentTestFailed()) {
            return;
        }
        const PresenceInput old = withState("Alt");
        DiscordRichPresence record = old.record();
        _updatePresence(&record);
        QTRY_COMPARE(_server->activityCommands().size(), 1);

        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary("222", &handlers, 1, "");
        QTRY_COMPARE(_server->handshakes().size(), 2);
        QCOMPARE(_server->handshakes().last().value(QStringLiteral("client_id")).toString(), QStringLiteral("222"));
        // One open connection after two handshakes means that the first has been closed.
        QTRY_COMPARE(_server->openConnections(), 1);
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 2);
        // The old connection went without a word to the handlers, and its presence with it.
        QCOMPARE(callsOf(QStringLiteral("disconnected")), 0);
        // Anything the new connection sent on READY arrives ahead of the answer to a ping.
        const qsizetype pongs = _server->framesWithOpcode(4).size();
        _server->send(3, "[0]");
        QTRY_COMPARE(_server->framesWithOpcode(4).size(), pongs + 1);
        // Still the one command from before: the presence set under the old application ID was not
        // sent again under the new one.
        QCOMPARE(_server->activityCommands().size(), 1);

        const PresenceInput fresh = withState("Neu");
        record = fresh.record();
        _updatePresence(&record);
        QTRY_COMPARE(_server->activityCommands().size(), 2);
        QCOMPARE(_server->framesWithOpcode(1).last().connection, 2);
        QCOMPARE(stateOf(_server->activityCommands().last()), QStringLiteral("Neu"));
    }

    void reinitialisingFromAHandler()
    {
        // Must be set before connecting, as the first READY uses it up. The library is then
        // initialised while its own callback is still running, and has to survive the connection
        // being replaced beneath it.
        reinitializeFromReady = "999";
        connectUntilReady("998");
        if (QTest::currentTestFailed()) {
            return;
        }
        QTRY_COMPARE(_server->handshakes().size(), 2);
        QCOMPARE(_server->handshakes().last().value(QStringLiteral("client_id")).toString(), QStringLiteral("999"));
        QTRY_COMPARE(callsOf(QStringLiteral("ready")), 2);
        QTRY_COMPARE(_server->openConnections(), 1);
    }

private:
    QString socketPath(int index = 0) const
    {
        return _dir->filePath(QStringLiteral("discord-ipc-") + QString::number(index));
    }

    // Uses QVERIFY and QTRY_VERIFY, so a failure only ends this helper; callers check
    // currentTestFailed() afterwards.
    void connectUntilReady(const char *applicationId = "42")
    {
        QVERIFY(_server->listen(socketPath()));
        DiscordEventHandlers handlers = recordingHandlers();
        initializeLibrary(applicationId, &handlers, 1, "");
        // At least one, not exactly one: a server that hangs up after READY, or a handler that
        // initialises again, may bring a second before the poll looks.
        QTRY_VERIFY(callsOf(QStringLiteral("ready")) >= 1);
    }

    void *_library = nullptr;
    decltype(&Discord_UpdatePresence) _updatePresence = nullptr;
    std::unique_ptr<QTemporaryDir> _dir;
    // Filled by init() and emptied by cleanup(), with the same indexes as socketVariables.
    QList<QByteArray> _savedEnvironment;
    std::unique_ptr<FakeDiscordServer> _server;
};

// Creates a QCoreApplication, which provides the event loop for sockets and timers but needs no
// display.
QTEST_GUILESS_MAIN(TestDiscordRpc)
#include "test_discordrpc.moc"
