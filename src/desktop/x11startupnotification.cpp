/*
 * Speaks the startup notification protocol on Qt's own xcb connection, in two steps around showing
 * the window. announce() puts the launch's id on the window as a property; complete() then asks
 * the window manager for the focus, if the id carries a time, and broadcasts the message that ends
 * the launch. removeMessage(), messagePieces() and launchTime() only work on the text and need no
 * connection. Without an X11 connection both steps return without doing anything.
 */
#include "desktop/x11startupnotification.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <memory>

namespace {
// The bytes one X11 client message carries in format 8.
constexpr qsizetype pieceSize = 20;
// _NET_ACTIVE_WINDOW's source indication for a request from an application.
constexpr quint32 fromApplication = 1;

xcb_connection_t *connection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(QWindow &window)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !window.screen()) {
        return XCB_WINDOW_NONE;
    }
    // The window's number travels in the pointer value itself; it must not be dereferenced.
    return static_cast<xcb_window_t>(
        reinterpret_cast<quintptr>(native->nativeResourceForScreen("rootwindow", window.screen())));
}

struct Atoms {
    xcb_atom_t begin = XCB_ATOM_NONE;
    xcb_atom_t more = XCB_ATOM_NONE;
    xcb_atom_t startupId = XCB_ATOM_NONE;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

// All the names in one round trip.
Atoms internAtoms(xcb_connection_t *connection)
{
    // The order matters: the return below fills the members of Atoms by position.
    static constexpr std::array<const char *, 5> names{"_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO",
                                                       "_NET_STARTUP_ID", "_NET_ACTIVE_WINDOW", "UTF8_STRING"};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (size_t i = 0; i < names.size(); ++i) {
        // Only sends the request; the replies are collected in the second loop, so the wait is for
        // one round trip and not five. The 0 has the server create a name it does not know yet.
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    }
    std::array<xcb_atom_t, names.size()> atoms{};
    for (size_t i = 0; i < names.size(); ++i) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr), &std::free);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    return {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4]};
}
} // namespace

namespace X11StartupNotification {

QByteArray removeMessage(const QString &startupId)
{
    QByteArray quoted;
    for (const char c : startupId.toUtf8()) {
        // Keeps a quote in the id from ending the quoted value early: a"b is sent as ID="a\"b".
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return QByteArrayLiteral("remove: ID=\"") + quoted + '"';
}

QList<QByteArray> messagePieces(const QByteArray &message)
{
    QByteArray whole = message + '\0';
    // Fills the last piece with zeros, so that each piece has the full size complete() copies.
    // With its terminator a 40-byte message has 41 bytes and gets 19 more, making three pieces;
    // one of 19 bytes has exactly 20, and the outer remainder turns a padding of 20 into 0.
    whole.append(QByteArray((pieceSize - whole.size() % pieceSize) % pieceSize, '\0'));
    QList<QByteArray> pieces;
    for (qsizetype start = 0; start < whole.size(); start += pieceSize) {
        pieces.append(whole.mid(start, pieceSize));
    }
    return pieces;
}

quint32 launchTime(const QString &startupId)
{
    static const QRegularExpression timeAtTheEnd(QStringLiteral("_TIME([0-9]{1,10})$"));
    const QRegularExpressionMatch match = timeAtTheEnd.match(startupId);
    bool valid = false;
    // An id ending in _TIME12345 gives 12345. Ten digits can exceed 32 bits: 4294967296 fails the
    // conversion and gives 0, which complete() takes as no time.
    const quint32 time = match.hasMatch() ? match.captured(1).toUInt(&valid) : 0;
    return valid ? time : 0;
}

void announce(QWindow &window, const QString &startupId)
{
    xcb_connection_t *x = connection();
    if (!x) {
        return;
    }
    const Atoms atoms = internAtoms(x);
    const QByteArray id = startupId.toUtf8();
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atoms.startupId,
                        atoms.utf8String, 8, static_cast<uint32_t>(id.size()), id.constData());
    xcb_flush(x);
}

void complete(QWindow &window, const QString &startupId)
{
    xcb_connection_t *x = connection();
    const xcb_window_t root = rootOf(window);
    if (!x || root == XCB_WINDOW_NONE) {
        return;
    }
    const Atoms atoms = internAtoms(x);
    const auto sender = static_cast<xcb_window_t>(window.winId());

    if (const quint32 time = launchTime(startupId); time != 0) {
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = sender;
        request.type = atoms.activeWindow;
        request.data.data32[0] = fromApplication;
        request.data.data32[1] = time;
        // The request goes to the root window with the substructure masks, which is how a window
        // manager receives it.
        xcb_send_event(x, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&request));
    }

    // The pieces name this window as their sender, so a listener puts them together apart
    // from another program's message sent at the same time.
    xcb_client_message_event_t piece{};
    piece.response_type = XCB_CLIENT_MESSAGE;
    piece.format = 8;
    piece.window = sender;
    piece.type = atoms.begin;
    for (const QByteArray &bytes : messagePieces(removeMessage(startupId))) {
        std::memcpy(piece.data.data8, bytes.constData(), pieceSize);
        xcb_send_event(x, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char *>(&piece));
        // Only the first piece has the begin type; the following ones are marked as its
        // continuation.
        piece.type = atoms.more;
    }
    xcb_flush(x);
}

} // namespace X11StartupNotification
