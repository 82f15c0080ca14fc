#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QWindow;

// The X11 side of a launch: the launcher shows its busy feedback for the startup id it put in
// DESKTOP_STARTUP_ID until a window of the program says "remove" for that id on the root window.
// Qt says it only for the id of its own start and only when a window is first mapped; a later
// start's id reaches the running window here.
namespace X11StartupNotification {

// "remove: ID=<id>", the id quoted and escaped as the startup-notification protocol reads
// values, so a space, quote or backslash in it stays part of the id.
QByteArray removeMessage(const QString &startupId);

// The message and its closing NUL in the 20-byte pieces of the client messages that carry it,
// the last one padded with NULs.
QList<QByteArray> messagePieces(const QByteArray &message);

// The X server time of the user action that launched ("..._TIME<time>" at the end of the id,
// as launchers write it); 0 when the id carries none.
quint32 launchTime(const QString &startupId);

// Before the window is shown: names the launch on the window (_NET_STARTUP_ID), so a window
// manager that maps it links the map to the launch and its time.
void announce(QWindow &window, const QString &startupId);

// After the window is shown: asks the window manager to activate it with the launch's time,
// which its focus-stealing prevention compares with the user's last action, and ends the
// launch feedback.
void complete(QWindow &window, const QString &startupId);

} // namespace X11StartupNotification
