#pragma once

#include "platform/toastservice.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <chrono>

// The toast service over the desktop's notification server (org.freedesktop.Notifications).
// Every call has a timeout, so a missing bus or a server that never answers ends in a
// ToastServiceError instead of a wait without end.
class DBusToastService final : public ToastService {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};
    static inline const QString appName = QStringLiteral("VARNEL-RADIO Player");

    // appGuid: the GUID of the application identity, as built into the program.
    explicit DBusToastService(const QString &appGuid,
                              const QDBusConnection &connection = QDBusConnection::sessionBus(),
                              std::chrono::milliseconds callTimeout = defaultCallTimeout,
                              QObject *parent = nullptr);

    QCoro::Task<quint32> show(Toast toast) override;
    QCoro::Task<> close(quint32 id) override;

    // The text as a server that reads markup in the body shows it literally.
    static QString escapedForMarkup(const QString &text);

private slots:
    void onNotificationClosed(uint id, uint reason);
    void onActionInvoked(uint id, const QString &key);

private:
    QDBusMessage methodCall(const QString &method) const;
    QCoro::Task<QDBusMessage> call(QDBusMessage message);

    QDBusConnection _connection;
    std::chrono::milliseconds _callTimeout;
    // "{GUID}\VARNEL-RADIO\player.exe", the identity every toast is filed under.
    QString _appIdentity;
};
