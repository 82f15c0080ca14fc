#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <chrono>
#include <stdexcept>

// One toast as the program hands it over. Title and body are plain text.
struct Toast {
    QString title;
    QString body;
    QString imagePath; // a local picture file, shown in place of the application's logo; may be empty
    // Keys and labels, one after the other; "default" is a click on the toast itself. Sent only
    // to a service that announces it can show actions.
    QStringList actions;
    // The toast of ours this one takes the place of (its id), or 0 for a new one.
    quint32 replaces = 0;
};

class ToastServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// There is no toast service to talk to (no session bus, no notification server): an expected
// condition on some desktops, not a fault.
class ToastServiceUnavailableError : public ToastServiceError {
public:
    using ToastServiceError::ToastServiceError;
};

// The desktop's toast service, the notification server (org.freedesktop.Notifications), as a
// client filing every toast under the program's desktop entry. Every toast is a new one: none
// replaces another. Failures are thrown as ToastServiceError; every call has a timeout, so a
// missing bus or a server that never answers ends in one instead of a wait without end.
//
// When no server owns the name, that is logged once; until a server takes the name, toasts are
// dropped at once, without asking the bus again: a toast is about now and is not kept for later.
class ToastService final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};

    explicit ToastService(const QDBusConnection &connection = QDBusConnection::sessionBus(),
                          std::chrono::milliseconds callTimeout = defaultCallTimeout, QObject *parent = nullptr);

    // Raises the toast; completes with the service's id for it once the service has answered.
    QCoro::Task<quint32> show(Toast toast);
    // Withdraws a toast this client raised; completes once the service has answered.
    QCoro::Task<> close(quint32 id);

    // The text as a server that reads markup in the body shows it literally.
    static QString escapedForMarkup(const QString &text);

signals:
    // The service took the toast down: it expired, the listener dismissed it, or it was closed.
    void closed(quint32 id);
    // The listener chose one of a toast's actions. Sent for every client's toasts: the
    // receiver checks that the id is one of its own.
    void actionInvoked(quint32 id, const QString &key);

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
