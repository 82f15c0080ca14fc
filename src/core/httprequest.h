#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <chrono>

class Clock;
class QNetworkAccessManager;

// Caps on what one answer may hold: text answers of the station are small, pictures are not.
constexpr qint64 maxTextAnswerBytes = 64 * 1024;
constexpr qint64 maxPictureBytes = 5 * 1024 * 1024;

struct HttpLimits {
    static constexpr std::chrono::milliseconds defaultDeadline{30000};

    qint64 maxBodyBytes = maxTextAnswerBytes;
    // From sending to the last byte; a server that trickles cannot hold a request longer.
    std::chrono::milliseconds deadline = defaultDeadline;
};

// How one request ended. A request that hit a limit or was cancelled carries no body.
struct HttpResult {
    enum class Limit { None, Deadline, BodySize };

    // The owner's scope cancelled it; nobody waits for an answer then.
    bool cancelled = false;
    Limit limitHit = Limit::None;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    // 0 when no HTTP answer arrived.
    int httpStatus = 0;
    QByteArray contentType;
    QByteArray body;

    // Status 200 arrived in full.
    bool isOk() const { return error == QNetworkReply::NoError && httpStatus == 200; }
    // An HTTP answer arrived in full, whatever its status (an error page counts). Network-level
    // failures have codes below those that an HTTP status maps to.
    bool answeredCompletely() const
    {
        return httpStatus != 0 && limitHit == Limit::None && !cancelled
            && (error == QNetworkReply::NoError || error >= QNetworkReply::ContentAccessDenied);
    }
    // Why it did not answer with 200, for a log line.
    QString failure() const;
};

// The requests one owner has under way, and its work on the thread pool (core/offloop.h).
// Every request is started under a scope: cancel() aborts the ones started so far, and the
// scope's end aborts the rest, so no answer reaches an owner that has gone. A cancelled request
// completes at once with `cancelled` set.
class RequestScope final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~RequestScope() override;

    void cancel();

signals:
    void cancelRequested();
};

// One request through the program's client, within the limits; its deadline runs on the clock.
// The reply is deleted later by the event loop, never inside its own finished signal, where the
// awaiting flow resumes. The client and the clock must outlive the scope.
QCoro::Task<HttpResult> httpGet(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request,
                                HttpLimits limits, RequestScope &scope);
QCoro::Task<HttpResult> httpPost(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request, QByteArray body,
                                 HttpLimits limits, RequestScope &scope);
