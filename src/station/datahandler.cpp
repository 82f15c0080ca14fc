/*
 * Polls the station on a repeating timer and passes each parsed answer on to the status record.
 * Every tick starts its own coroutine without waiting for the one before, so several fetches can
 * be under way together. The numbers they take when sent decide whose status is applied and whose
 * success or failure counts.
 */
#include "station/datahandler.h"

#include "core/detached.h"
#include "core/logging.h"
#include "station/stationstatus.h"
#include "station/statusanswer.h"

#include <optional>

DataHandler::DataHandler(StationStatus &status, QNetworkAccessManager &network, QString statusEndpoint,
                         QString pictureFolder, Clock &clock, QObject *parent)
    : QObject(parent)
    , _status(status)
    , _network(network)
    , _statusEndpoint(std::move(statusEndpoint))
    , _pictureFolder(std::move(pictureFolder))
    , _clock(clock)
{
}

void DataHandler::start()
{
    // The timer is kept after stop(), so a second start() never sets up a second one.
    if (_stopped || _pollTimer) {
        return;
    }
    startDetached(fetchStatus(), lcStatus());
    _pollTimer = _clock.timer(Timer::Kind::Repeating);
    connect(_pollTimer.get(), &Timer::timeout, this, [this] { startDetached(fetchStatus(), lcStatus()); });
    _pollTimer->start(pollInterval);
}

void DataHandler::stop()
{
    _stopped = true;
    if (_pollTimer) {
        _pollTimer->stop();
    }
    _requests.cancel();
}

QCoro::Task<> DataHandler::fetchStatus()
{
    // Taken before the first suspension, so numbers follow the order of sending, not of answering.
    const std::uint64_t requestNumber = ++_lastRequestNumber;
    const HttpResult answer =
        co_await httpGet(_network, _clock, QNetworkRequest(QUrl(_statusEndpoint)),
                         {.maxBodyBytes = maxTextAnswerBytes, .deadline = requestTimeout}, _requests);
    // A cancelled request says nothing about the station, so it counts neither as failure nor as
    // success.
    if (answer.cancelled) {
        co_return;
    }
    if (!answer.isOk()) {
        noteOutcome(requestNumber, answer.failure());
        co_return;
    }
    const std::optional<StatusAnswer> status = parseStatusAnswer(answer.body, answer.contentType, _pictureFolder);
    if (!status) {
        noteOutcome(requestNumber, QStringLiteral("the answer holds no usable status"));
        co_return;
    }
    noteOutcome(requestNumber, {});
    // Failures do not advance this number: if 4 failed and 3 answers afterwards, 3 is still
    // applied when 2 was the last one applied. Had 4 been applied, 3 would be dropped.
    if (requestNumber <= _lastAppliedNumber) {
        co_return;
    }
    _lastAppliedNumber = requestNumber;
    _status.setData(status->text, status->aktivermod, status->imageUrl, status->wunschbox);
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
    // Only a change is logged; as the flag starts false, a first success says nothing.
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
