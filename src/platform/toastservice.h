#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <stdexcept>

// One toast as the program hands it over. Title and body are plain text.
struct Toast {
    QString title;
    QString body;
    QString imagePath; // a local picture file, shown in place of the application's logo; may be empty
    // Keys and labels, one after the other; "default" is a click on the toast itself. Sent only
    // to a service that announces it can show actions.
    QStringList actions;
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

// The desktop's toast service, as a client filing every toast under the program's desktop
// entry. Every toast is a new one: none replaces another. Failures are thrown as
// ToastServiceError.
class ToastService : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Raises the toast; completes with the service's id for it once the service has answered.
    virtual QCoro::Task<quint32> show(Toast toast) = 0;
    // Withdraws a toast this client raised; completes once the service has answered.
    virtual QCoro::Task<> close(quint32 id) = 0;

signals:
    // The service took the toast down: it expired, the listener dismissed it, or it was closed.
    void closed(quint32 id);
    // The listener chose one of a toast's actions. Sent for every client's toasts: the
    // receiver checks that the id is one of its own.
    void actionInvoked(quint32 id, const QString &key);
};
