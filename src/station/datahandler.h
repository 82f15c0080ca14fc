#pragma once

#include "core/clock.h"
#include "core/httprequest.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class StationStatus;

// Polls the station's status at once and then every 5 seconds, and hands every usable answer
// to the status record.
class DataHandler final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{5000};
    static constexpr std::chrono::milliseconds requestTimeout{30000};

    // The poll's interval runs on the clock.
    DataHandler(StationStatus &status, QNetworkAccessManager &network, QString statusEndpoint, QString pictureFolder,
                Clock &clock, QObject *parent = nullptr);

    // Starts the polling; after stop() it starts nothing.
    void start();
    // Ends the polling for good: no request goes out any more, and one under way is aborted.
    void stop();
    // One fetch of the status. A failed one changes nothing, since the next tick tries again; a fetch still
    // under way when the handler goes is aborted and applies nothing.
    QCoro::Task<> fetchStatus();

private:
    void noteOutcome(std::uint64_t requestNumber, const QString &failure);

    StationStatus &_status;
    QNetworkAccessManager &_network;
    QString _statusEndpoint;
    QString _pictureFolder;
    // Requests are numbered as they are sent; an answer older than the last one applied is
    // dropped, so a slow answer never overwrites a newer status.
    std::uint64_t _lastRequestNumber = 0;
    std::uint64_t _lastAppliedNumber = 0;
    // A station that keeps failing is reported once, and once more when it answers again.
    std::uint64_t _lastOutcomeNumber = 0;
    bool _failing = false;
    bool _stopped = false;
    Clock &_clock;
    std::unique_ptr<Timer> _pollTimer;
    // Last, so the fetches under way end before the members they use.
    RequestScope _requests;
};
