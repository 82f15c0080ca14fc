#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>

class StationStatus;

// Polls the station's status at once and then every 5 seconds, and hands every usable answer
// to the status record.
class DataHandler final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval{5000};
    static constexpr std::chrono::milliseconds requestTimeout{30000};

    DataHandler(StationStatus &status, QString statusEndpoint, QString pictureFolder, QObject *parent = nullptr);

    void initDataHandler();
    // One fetch; it swallows every failure, since the next tick tries again.
    QCoro::Task<> getmusicdata();

private:
    QCoro::Task<> fetchAndApply();

    StationStatus &_status;
    QString _statusEndpoint;
    QString _pictureFolder;
    // Requests are numbered as they are sent; an answer older than the last one applied is
    // dropped, so a slow answer never overwrites a newer status.
    std::uint64_t _lastRequestNumber = 0;
    std::uint64_t _lastAppliedNumber = 0;
};
