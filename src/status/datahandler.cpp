/*
 * Fetches the station's status over HTTP, reads it from JSON and passes it to the shared status
 * record. Each timer tick starts a coroutine of its own without waiting for the one before, so
 * requests can overlap and finish in any order. The number a request takes at its start decides
 * whether its result still counts. Outcomes and applied answers have separate marks, because a
 * failed request moves the first but not the second.
 */
#include "status/datahandler.h"

#include "platform/detached.h"
#include "platform/logging.h"
#include "status/bodydecoding.h"
#include "status/stationstatus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <optional>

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
        // Seventeen significant digits are enough to tell any two doubles apart; a whole number
        // such as 12 still reads "12", while 0.1 reads "0.10000000000000001".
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

struct StatusAnswer {
    QString text;
    QString moderator;
    QString imageUrl;
    bool wunschbox = false;
};

// The status in a body, if it decodes and holds the members with their types.
std::optional<StatusAnswer> readStatus(const QByteArray &body, const QByteArray &contentType,
                                       const QString &pictureFolder)
{
    const auto text = decodeBody(body, contentType);
    if (!text) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject answer = document.object();
    const QJsonValue title = answer.value(QStringLiteral("text"));
    const QJsonValue moderator = answer.value(QStringLiteral("aktivermod"));
    const QJsonValue wunschbox = answer.value(QStringLiteral("wunschbox"));
    // The types are checked strictly, so a wunschbox of 1 or "true" rejects the whole answer and
    // no half-read status reaches the record. bildurl is not checked: without it the picture
    // address is the folder followed by "null".
    if (!title.isString() || !moderator.isString() || !wunschbox.isBool()) {
        return std::nullopt;
    }
    return StatusAnswer{
        .text = title.toString(),
        .moderator = moderator.toString(),
        .imageUrl = pictureFolder + jsonValueAsText(answer.value(QStringLiteral("bildurl"))),
        .wunschbox = wunschbox.toBool(),
    };
}
} // namespace

DataHandler::DataHandler(StationStatus &status, QNetworkAccessManager &network, QString statusEndpoint,
                         QString pictureFolder, QObject *parent)
    : QObject(parent)
    , _status(status)
    , _network(network)
    , _statusEndpoint(std::move(statusEndpoint))
    , _pictureFolder(std::move(pictureFolder))
{
}

void DataHandler::initDataHandler()
{
    // The timer first fires after a full interval, so the first fetch is started by hand.
    startDetached(getmusicdata(), lcStatus());
    auto *timer = new QTimer(this);
    timer->setInterval(pollInterval);
    connect(timer, &QTimer::timeout, this, [this] { startDetached(getmusicdata(), lcStatus()); });
    timer->start();
}

QCoro::Task<> DataHandler::getmusicdata()
{
    // Taken before the co_await: other calls can raise the counter while this one is suspended,
    // and the local copy keeps the order of sending.
    const std::uint64_t requestNumber = ++_lastRequestNumber;
    const HttpResult answer = co_await httpGet(_network, QNetworkRequest(QUrl(_statusEndpoint)),
                                               {.maxBodyBytes = maxTextAnswerBytes, .deadline = requestTimeout},
                                               _requests);
    // A cancelled request is neither a success nor a failure, so it leaves the outcome as it was.
    if (answer.cancelled) {
        co_return;
    }
    if (!answer.isOk()) {
        noteOutcome(requestNumber, answer.failure());
        co_return;
    }
    const std::optional<StatusAnswer> status = readStatus(answer.body, answer.contentType, _pictureFolder);
    if (!status) {
        noteOutcome(requestNumber, QStringLiteral("the answer holds no usable status"));
        co_return;
    }
    noteOutcome(requestNumber, {});
    // When request 4 is applied before 3 arrives, 3 <= 4 drops the older answer. Had 4 failed, the
    // mark would still be below 3, and 3 would be applied.
    if (requestNumber <= _lastAppliedNumber) {
        co_return;
    }
    _lastAppliedNumber = requestNumber;
    _status.setData(status->text, status->moderator, status->imageUrl, status->wunschbox);
}

// Only the newest outcome counts: a request that runs into its deadline after a newer one was
// answered does not report the station as failing again.
void DataHandler::noteOutcome(std::uint64_t requestNumber, const QString &failure)
{
    if (requestNumber <= _lastOutcomeNumber) {
        return;
    }
    _lastOutcomeNumber = requestNumber;
    const bool failing = !failure.isEmpty();
    // Only a turn from one state to the other is logged, so a long row of failed polls gives a
    // single line.
    if (failing == _failing) {
        return;
    }
    _failing = failing;
    if (failing) {
        qCInfo(lcStatus).noquote() << "The station's status cannot be fetched:" << failure
                                   << "- polling goes on quietly";
    } else {
        qCInfo(lcStatus) << "The station's status is answered again";
    }
}
