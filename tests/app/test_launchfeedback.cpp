/*
 * Checks how a second start of the real program passes its launch on to a window that is already
 * open. The test process plays the first instance with SingleInstance and WindowService,
 * secondStart() runs the executable with a startup id, and RootWatcher, on an X connection of its
 * own, collects what reaches the root window. removedId() then decodes the collected message for
 * comparison with the id that was sent. Two table-driven tests check the message splitting and the
 * launch time in X11StartupNotification without a second process.
 */
#include "desktop/singleinstance.h"
#include "desktop/windowservice.h"
#include "desktop/x11startupnotification.h"

#include <QLabel>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {
// Has to be the id the executable claims too; otherwise the second start would count as a first
// one and never reach the window here.
const QString applicationId = QStringLiteral("de.varnelradio.Player");

// xcb hands out replies allocated with malloc, to be released with free. The deleter is a function
// pointer, so it must be given on construction; a null reply is fine.
template<typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Another X client on the display, as a launcher or a window manager is: it watches the root
// window for the launch messages and the activation requests that reach it.
class RootWatcher {
public:
    struct StartupMessage {
        xcb_window_t sender;
        QByteArray text;
    };
    // Source is 1 for a request from an ordinary application; time is the X timestamp it carries.
    struct ActivationRequest {
        xcb_window_t window;
        quint32 source;
        quint32 time;
    };

    RootWatcher()
        : _connection(xcb_connect(nullptr, nullptr))
    {
        // xcb_connect() returns an object even on failure, so the error is asked for separately.
        // The atoms then stay XCB_ATOM_NONE, and callers check connected() before anything else.
        if (xcb_connection_has_error(_connection)) {
            return;
        }
        _root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
        // Startup messages are sent to clients selecting property changes, activation requests to
        // those selecting substructure events. The redirect mask would not do, as only one client,
        // the window manager, may hold it.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // The atom lookups below wait for replies, which also carries this request to the server:
        // the selection is in force when the constructor returns.
        xcb_change_window_attributes(_connection, _root, XCB_CW_EVENT_MASK, &mask);
        _begin = atom("_NET_STARTUP_INFO_BEGIN");
        _more = atom("_NET_STARTUP_INFO");
        _activeWindow = atom("_NET_ACTIVE_WINDOW");
        _startupIdProperty = atom("_NET_STARTUP_ID");
    }
    ~RootWatcher() { xcb_disconnect(_connection); }

    bool connected() const { return !xcb_connection_has_error(_connection); }

    // Takes in what arrived so far: whole startup messages and activation requests.
    void read()
    {
        // Polling never blocks and ends when nothing is queued, so a caller expecting a message
        // has to call read() repeatedly.
        while (xcb_generic_event_t *event = xcb_poll_for_event(_connection)) {
            // Events sent by another client have the top bit set: 161 & 0x7f gives 33, the client
            // message type.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                take(*reinterpret_cast<xcb_client_message_event_t *>(event));
            }
            std::free(event);
        }
    }

    QByteArray startupIdOf(xcb_window_t window)
    {
        const XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(
                _connection,
                xcb_get_property(_connection, 0, window, _startupIdProperty, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                nullptr),
            &std::free);
        // A property that is not set comes back with format 0 and ends here as an empty id.
        if (!reply || reply->format != 8) {
            return {};
        }
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    QList<StartupMessage> messages;
    QList<ActivationRequest> activations;

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 lets the server create a missing name, so the atom is valid even if this client is
        // the first to use it.
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(
                _connection, xcb_intern_atom(_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    void take(const xcb_client_message_event_t &event)
    {
        if (event.type == _activeWindow) {
            activations.append({event.window, event.data.data32[0], event.data.data32[1]});
            return;
        }
        if (event.type != _begin && event.type != _more) {
            return;
        }
        // A message goes in pieces of 20 bytes, keyed by their sender, and ends at a NUL.
        QByteArray &pending = _pending[event.window];
        // A new beginning drops whatever an unfinished message of the same sender left behind.
        if (event.type == _begin) {
            pending.clear();
        }
        const auto *bytes = reinterpret_cast<const char *>(event.data.data8);
        // 20 means no NUL in this piece, so more follows. A text of exactly 20 bytes therefore
        // ends with a second piece of length 0.
        const qsizetype length = qstrnlen(bytes, 20);
        pending.append(bytes, length);
        if (length < 20) {
            // Copied out before the erase, which destroys the entry that pending refers to.
            messages.append({event.window, pending});
            _pending.erase(event.window);
        }
    }

    xcb_connection_t *_connection;
    xcb_window_t _root = XCB_WINDOW_NONE;
    xcb_atom_t _begin = XCB_ATOM_NONE;
    xcb_atom_t _more = XCB_ATOM_NONE;
    xcb_atom_t _activeWindow = XCB_ATOM_NONE;
    xcb_atom_t _startupIdProperty = XCB_ATOM_NONE;
    // One text per sender, so that pieces of several clients may arrive interleaved.
    std::map<xcb_window_t, QByteArray> _pending;
};

// The value of ID in a startup message, as a launcher reads it: quoted or not, with backslash
// escapes.
QString removedId(const QByteArray &message)
{
    const QByteArray prefix = QByteArrayLiteral("remove: ID=");
    if (!message.startsWith(prefix)) {
        return {};
    }
    QByteArray value;
    bool quoted = false;
    for (qsizetype i = prefix.size(); i < message.size(); ++i) {
        const char c = message.at(i);
        // The escaped character is taken as it is, so \" adds a quote without opening or closing
        // one. A backslash at the very end has nothing to escape and is kept.
        if (c == '\\' && i + 1 < message.size()) {
            value += message.at(++i);
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            break;
        } else {
            value += c;
        }
    }
    // Decoded only once all bytes are together, since a character such as "ä" takes two.
    return QString::fromUtf8(value);
}

// The program itself, started a second time as the launcher starts it.
int secondStart(const QString &startupId)
{
    // Starts from the full environment because the second process needs DISPLAY and the rest to
    // find the running instance.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(PLAYER_EXECUTABLE), {});
    // Runs this event loop meanwhile, so the window here can answer the activation.
    if (!QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000)) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    // A crash is turned into -1, so it cannot pass for a clean exit.
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}
} // namespace

// The launch feedback on X11: a second start hands its startup id to the running window, which
// ends the launcher's busy cursor for it and asks the window manager for the focus with the
// time of the click that launched.
class TestLaunchFeedback : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display");
        // On another platform winId() would not be an X window that RootWatcher could recognise.
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // secondStart() copies this environment; an inherited token would travel along beside the
        // startup id under test.
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }

    void aSecondStartEndsItsLaunchAtTheRunningWindow_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<quint32>("launchTime");
        QTest::newRow("hidden in the tray")
            << true << QStringLiteral("launcher-4242-host-player_TIME1234567") << 1234567u;
        // Qt itself would end a launch only when the window is first mapped, and would cut this
        // id at its first space.
        QTest::newRow("shown, id with space, quote and backslash")
            << false << QStringLiteral("host;42;\"ä b\"\\x_TIME99") << 99u;
        QTest::newRow("no launch time") << false << QStringLiteral("no-time-here") << 0u;
    }

    void aSecondStartEndsItsLaunchAtTheRunningWindow()
    {
        QFETCH(bool, hidden);
        QFETCH(QString, startupId);
        QFETCH(quint32, launchTime);

        // Connected before the launch, because X does not deliver events from before the
        // selection. A new watcher for each row also starts with empty lists.
        RootWatcher watcher;
        QVERIFY(watcher.connected());
        SingleInstance first(applicationId);
        // If another instance held the id, it would receive the second start instead of the window
        // here.
        QCOMPARE(first.claim(), SingleInstance::Start::First);
        WindowService window;
        window.setContent(new QLabel(QStringLiteral("Fenster")));
        first.showOnActivation(window);
        if (!hidden) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(window.window()));
        }
        // winId() creates the native window if there is none yet, so the hidden case has an id to
        // compare as well.
        const auto windowId = static_cast<xcb_window_t>(window.window()->winId());

        QCOMPARE(secondStart(startupId), 0);
        QVERIFY(window.window()->isVisible());

        // The comma reads new events on each retry before the list is looked at.
        QTRY_VERIFY((watcher.read(), !watcher.messages.isEmpty()));
        QCOMPARE(watcher.messages.size(), 1);
        QCOMPARE(watcher.messages.first().sender, windowId);
        QCOMPARE(removedId(watcher.messages.first().text), startupId);
        QCOMPARE(watcher.startupIdOf(windowId), startupId.toUtf8());
        const auto fromUs = [&](const RootWatcher::ActivationRequest &request) {
            return request.window == windowId && request.source == 1 && request.time == launchTime;
        };
        // Without a launch time the result must be false: no request from this window may go out
        // with time 0.
        QCOMPARE(std::any_of(watcher.activations.cbegin(), watcher.activations.cend(), fromUs), launchTime != 0);
    }

    void theMessageGoesInPiecesOfTwentyBytes_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("pieces");
        QTest::newRow("short") << QByteArray("remove: ID=\"a\"") << 1;
        QTest::newRow("19 bytes and the NUL") << QByteArray(19, 'x') << 1;
        QTest::newRow("20 bytes and the NUL") << QByteArray(20, 'x') << 2;
        // 95 bytes and the NUL make 96: four full pieces hold 80, the fifth the remaining 16.
        QTest::newRow("long") << QByteArray(95, 'x') << 5;
    }

    void theMessageGoesInPiecesOfTwentyBytes()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, pieces);
        const QList<QByteArray> sent = X11StartupNotification::messagePieces(message);
        QCOMPARE(sent.size(), pieces);
        QByteArray joined;
        for (const QByteArray &piece : sent) {
            QCOMPARE(piece.size(), 20);
            joined += piece;
        }
        QCOMPARE(joined.left(message.size()), message);
        // The last piece is filled up with NULs: 95 bytes in five pieces leave 5 of them.
        QCOMPARE(joined.mid(message.size()), QByteArray(joined.size() - message.size(), '\0'));
    }

    void theLaunchTimeEndsTheId_data()
    {
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<quint32>("time");
        QTest::newRow("launcher id") << "host;1700000000;123;45_TIME8812345" << 8812345u;
        QTest::newRow("none") << "plain-id" << 0u;
        QTest::newRow("not at the end") << "x_TIME12-more" << 0u;
        // The largest 32-bit value is 4294967295; a number beyond it counts as no time instead of
        // being cut down.
        QTest::newRow("beyond 32 bits") << "x_TIME99999999999" << 0u;
        QTest::newRow("empty time") << "x_TIME" << 0u;
    }

    void theLaunchTimeEndsTheId()
    {
        QFETCH(QString, startupId);
        QFETCH(quint32, time);
        QCOMPARE(X11StartupNotification::launchTime(startupId), time);
    }
};

QTEST_MAIN(TestLaunchFeedback)
#include "test_launchfeedback.moc"
