#include "core/httprequest.h"

#include "core/clock.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>

#include <algorithm>
#include <memory>

namespace {
struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

// Holds one reply to its limits and its scope and gathers its body. A child of the reply, so
// it lives exactly as long as the reply and nothing it reacts to can outlive it.
class ReplyLimiter final : public QObject {
public:
    ReplyLimiter(QNetworkReply &reply, const HttpLimits &limits, Clock &clock, RequestScope &scope)
        : QObject(&reply)
        , _reply(reply)
        , _maxBodyBytes(limits.maxBodyBytes)
        , _deadline(clock.timer(Timer::Kind::Deadline))
    {
        connect(_deadline.get(), &Timer::timeout, this, [this] { stop(HttpResult::Limit::Deadline); });
        _deadline->start(limits.deadline);
        connect(&reply, &QNetworkReply::finished, _deadline.get(), &Timer::stop);
        // The network thread reads no further ahead than the cap while this loop is busy: a
        // sender gone mad is held back by the socket, not buffered in memory.
        reply.setReadBufferSize(limits.maxBodyBytes + 1);
        connect(&reply, &QNetworkReply::metaDataChanged, this, &ReplyLimiter::checkAnnouncedLength);
        connect(&reply, &QNetworkReply::readyRead, this, &ReplyLimiter::takeBody);
        connect(&scope, &RequestScope::cancelRequested, this, &ReplyLimiter::cancel);
    }

    HttpResult result()
    {
        takeBody();
        const bool whole = !_cancelled && _limitHit == HttpResult::Limit::None;
        return HttpResult{
            .cancelled = _cancelled,
            .limitHit = _limitHit,
            .error = _reply.error(),
            .errorString = _reply.errorString(),
            .httpStatus = _reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            .contentType = _reply.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
            .body = whole ? std::move(_body) : QByteArray(),
        };
    }

private:
    // A body announced above the cap is refused before any of it is read.
    void checkAnnouncedLength()
    {
        bool known = false;
        const qint64 announced = _reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > _maxBodyBytes) {
            stop(HttpResult::Limit::BodySize);
        }
    }

    // Bytes are taken as they arrive (and once more when the reply has finished, for what came
    // with its end), so the reply buffers no more than one delivery. Never more than one byte
    // past the cap is read: that byte tells the body is too large. A compressed answer, which Qt
    // unpacks as it is read, says only that it has more, not how much.
    void takeBody()
    {
        constexpr qint64 piece = 64 * 1024;
        while (_limitHit == HttpResult::Limit::None && !_cancelled && _reply.bytesAvailable() > 0) {
            const qint64 room = _maxBodyBytes + 1 - _body.size();
            const QByteArray taken = _reply.read(std::min(room, std::max(_reply.bytesAvailable(), piece)));
            if (taken.isEmpty()) {
                return;
            }
            _body += taken;
            if (_body.size() > _maxBodyBytes) {
                stop(HttpResult::Limit::BodySize);
            }
        }
    }

    // A limit counts even when the reply has finished meanwhile: its body is never handed out.
    void stop(HttpResult::Limit limit)
    {
        _limitHit = limit;
        _body.clear();
        if (!_reply.isFinished()) {
            _reply.abort();
        }
    }

    void cancel()
    {
        if (_reply.isFinished()) {
            return;
        }
        _cancelled = true;
        _body.clear();
        _reply.abort();
    }

    QNetworkReply &_reply;
    const qint64 _maxBodyBytes;
    const std::unique_ptr<Timer> _deadline;
    QByteArray _body;
    HttpResult::Limit _limitHit = HttpResult::Limit::None;
    bool _cancelled = false;
};

QCoro::Task<HttpResult> awaitReply(QNetworkReply *reply, HttpLimits limits, Clock &clock, RequestScope &scope)
{
    // The flow resumes inside the reply's finished signal (and, on an abort, inside abort()),
    // where deleting the reply would pull it from under its own caller.
    const std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
    auto *limiter = new ReplyLimiter(*reply, limits, clock, scope);
    co_await reply;
    co_return limiter->result();
}
} // namespace

QString HttpResult::failure() const
{
    if (cancelled) {
        return QStringLiteral("cancelled");
    }
    switch (limitHit) {
    case Limit::Deadline:
        return QStringLiteral("no complete answer before the deadline");
    case Limit::BodySize:
        return QStringLiteral("the answer is larger than allowed");
    case Limit::None:
        break;
    }
    if (error != QNetworkReply::NoError) {
        return errorString;
    }
    if (httpStatus != 200) {
        return QStringLiteral("HTTP status %1").arg(httpStatus);
    }
    return {};
}

RequestScope::~RequestScope()
{
    cancel();
}

void RequestScope::cancel()
{
    emit cancelRequested();
}

QCoro::Task<HttpResult> httpGet(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request,
                                HttpLimits limits, RequestScope &scope)
{
    return awaitReply(network.get(request), limits, clock, scope);
}

QCoro::Task<HttpResult> httpPost(QNetworkAccessManager &network, Clock &clock, QNetworkRequest request, QByteArray body,
                                 HttpLimits limits, RequestScope &scope)
{
    return awaitReply(network.post(request, body), limits, clock, scope);
}
