/*
 * Subscribes to logind's PrepareForSleep over the given bus connection and turns the report that a
 * sleep has ended into woke().
 */
#include "desktop/wakewatcher.h"

#include "core/logging.h"

bool WakeWatcher::start(QDBusConnection connection)
{
    const bool listening = connection.isConnected()
        && connection.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                              QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                              SLOT(onPrepareForSleep(bool)));
    if (!listening) {
        qCInfo(lcDbus) << "No system bus: a wake from sleep goes unnoticed";
    }
    return listening;
}

void WakeWatcher::onPrepareForSleep(bool goingToSleep)
{
    // logind sends true before the sleep and false after it.
    if (!goingToSleep) {
        emit woke();
    }
}
