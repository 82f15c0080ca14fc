#include "status/datahandler.h"

#include "platform/detached.h"
#include "platform/logging.h"
#include "status/bodydecoding.h"
#include "status/stationstatus.h"

#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {
// The picture's file name as the station sends it; whatever else stands there is written out
// as text, and a missing member reads "null".
QString jsonValueAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}
} // namespace

DataHandler::DataHandler(StationStatus &status, QString statusEndpoint, QString pictureFolder, QObject *parent)
    : QObject(parent)
    , _status(status)
    , _statusEndpoint(std::move(statusEndpoint))
    , _pictureFolder(std::move(pictureFolder))
{
}

void DataHandler::initDataHandler()
{
    startDetached(getmusicdata(), lcStatus());
    auto *timer = new QTimer(this);
    timer->setInterval(pollInterval);
    connect(timer, &QTimer::timeout, this, [this] { startDetached(getmusicdata(), lcStatus()); });
    timer->start();
}

QCoro::Task<> DataHandler::getmusicdata()
{
    try {
        co_await fetchAndApply();
    } catch (...) {
        // A failed fetch changes nothing; the next tick fetches again.
    }
}

QCoro::Task<> DataHandler::fetchAndApply()
{
    const std::uint64_t requestNumber = ++_lastRequestNumber;

    // A client of its own per fetch, so no connection outlives its poll.
    auto client = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request{QUrl(_statusEndpoint)};
    request.setTransferTimeout(static_cast<int>(requestTimeout.count()));
    std::unique_ptr<QNetworkReply> reply(client->get(request));
    QPointer<DataHandler> self(this);
    co_await reply.get();
    if (!self) {
        co_return;
    }

    if (reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        co_return;
    }
    const auto body = decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (!body) {
        co_return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(body->toUtf8());
    if (!document.isObject()) {
        co_return;
    }
    const QJsonObject answer = document.object();

    const QJsonValue picture = answer.value(QStringLiteral("bildurl"));
    const QString imageUrl = _pictureFolder + jsonValueAsText(picture);

    const QJsonValue text = answer.value(QStringLiteral("text"));
    const QJsonValue moderator = answer.value(QStringLiteral("aktivermod"));
    const QJsonValue wunschbox = answer.value(QStringLiteral("wunschbox"));
    if (!text.isString() || !moderator.isString() || !wunschbox.isBool()) {
        co_return;
    }
    if (requestNumber <= _lastAppliedNumber) {
        co_return;
    }
    _lastAppliedNumber = requestNumber;
    _status.setData(text.toString(), moderator.toString(), imageUrl, wunschbox.toBool());
}
