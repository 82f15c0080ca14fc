#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

// One well-known name on a bus, asked for without waiting in the queue behind its owner: a
// request learns at once whether the name is this connection's now. The name held, or still
// being asked for, is given back when this object goes.
class BusName final : public QObject {
    Q_OBJECT

public:
    enum class Request {
        Granted,
        // Another connection holds the name.
        Taken,
        // The bus refused the request or did not answer; errorMessage() says why.
        Failed,
    };
    Q_ENUM(Request)

    explicit BusName(const QDBusConnection &connection, QObject *parent = nullptr);
    // Gives the name back, also one whose request is still under way.
    ~BusName() override;

    // Blocks until the bus answers, without running the event loop: for the start-up, before
    // the loop runs. One name at a time: nothing may be held or asked for yet.
    Request requestNow(const QString &name);
    // The same in a flow. The answer is not looked at when this object has gone meanwhile.
    QCoro::Task<Request> request(QString name);
    // Gives back the name held or being asked for. Not waited for: the bus handles it before
    // anything this connection sends later, and after a request still under way.
    void release();

    // The name this connection holds; empty before a granted request.
    const QString &held() const { return _held; }
    const QString &errorMessage() const { return _errorMessage; }

private:
    Request failed(const QString &message);

    QDBusConnection _connection;
    QString _held;
    // The name whose request is on its way to the bus.
    QString _asked;
    // Counts the requests and releases, so a flow can tell that its request was given back.
    quint64 _requests = 0;
    QString _errorMessage;
};
