#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the computer woke from sleep, from logind's PrepareForSleep signal on the system
// bus. Without a system bus or logind it simply never tells.
class WakeWatcher final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts listening on the bus (the system bus but in tests); false when it cannot be reached.
    bool start(QDBusConnection connection = QDBusConnection::systemBus());

signals:
    void woke();

private slots:
    // QtDBus in Qt 6.4 delivers bus signals only to slots.
    void onPrepareForSleep(bool goingToSleep);
};
