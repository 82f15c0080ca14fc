#pragma once

#include "platform/toastservice.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

// The toast service over the desktop's notification server (org.freedesktop.Notifications).
// Every call has a timeout, so a missing bus or a server that never answers ends in a
// ToastServiceError instead of a wait without end.
//
// When no server owns the name, that is logged once; until a server takes the name, toasts are
// dropped at once, without asking the bus again: a toast is about now and is not kept for later.
class DBusToastService final : public ToastService {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};
    static inline const QString appName = QStringLiteral("VARNEL-RADIO Player");

    explicit DBusToastService(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds callTimeout = defaultCallTimeout,
                              QObject *parent = nullptr);

    QCoro::Task<quint32> show(Toast toast) override;
    QCoro::Task<> close(quint32 id) override;

    // The text as a server that reads markup in the body shows it literally.
    static QString escapedForMarkup(const QString &text);

private slots:
    void onNotificationClosed(uint id, uint reason);
    void onActionInvoked(uint id, const QString &key);
    void onServerChanged(const QString &service, const QString &oldOwner, const QString &newOwner);

private:
    QDBusMessage methodCall(const QString &method) const;
    QCoro::Task<QDBusMessage> call(QDBusMessage message);
    // Throws ToastServiceUnavailableError while no server is known to be there.
    void requireServer(const QString &method) const;
    void noteServerMissing(const std::string &reason, quint64 serversSeenBefore);

    QDBusConnection _connection;
    std::chrono::milliseconds _callTimeout;
    // A call found no server, and none has taken the name since.
    bool _serverMissing = false;
    // How many servers took the name while this service lived: a call that fails for want of a
    // server after one arrived tells of the past, not of now.
    quint64 _serversSeen = 0;
};
