#pragma once

#include <QObject>
#include <QTest>

// Whether the event loop got through every event posted to this thread before the call, within
// the timeout: Qt handles one thread's posted events in the order they were posted, so a marker
// posted now is handled after all of them.
[[nodiscard]] inline bool handledEventsPostedSoFar(int timeoutMs = 5000)
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&reached] { reached = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&reached] { return reached; }, timeoutMs);
}
