#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QString>

#include <chrono>

// The project's demo station, run as a child process for a test: on a free port of 127.0.0.1,
// with the control endpoints enabled unless asked otherwise. The process is killed when the
// object goes. Every call waits for the station's answer in a local event loop, so the code
// under test keeps running meanwhile.
class DemoStation final : public QObject {
    Q_OBJECT

public:
    struct Options {
        int cycleSeconds = 240;
        bool control = true;
        quint16 port = 0; // 0: any free port
    };

    explicit DemoStation(QObject *parent = nullptr);
    explicit DemoStation(Options options, QObject *parent = nullptr);
    ~DemoStation() override;

    // Starts the station and waits until it tells its port; false when it does not.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    bool isRunning() const { return _process.state() == QProcess::Running; }

    quint16 port() const { return _port; }
    QString baseUrl() const; // http://127.0.0.1:PORT, the station base address
    QString statusEndpoint() const;
    QString requestEndpoint() const;
    QString pictureFolder() const;
    QString streamUrl() const;

    // The station serves exactly this status from now on; true once it has taken it.
    bool setStatus(const QJsonObject &status);
    // Likewise with a body as it stands; the station refuses one that is not JSON.
    bool setStatusBody(const QByteArray &body);
    // Back to the station's own programme.
    bool resumeProgramme();
    // The status the station serves now; an empty object when that is not a JSON object.
    QJsonObject currentStatus();
    // The song requests the station has received, oldest first; each entry holds "name",
    // "wunsch", "alternative", "gruss", "contentType", "body", "valid" and "receivedAt".
    QJsonArray requests();
    // The requests the station has received since it started, by kind: "statusRequests",
    // "pictureRequests", "songRequests" and "streamRequests"; and "picturesPutUp", how often a
    // status answer named another picture than the one before.
    QJsonObject traffic();

    struct Answer {
        int status = 0; // 0 when no HTTP answer came
        QByteArray contentType;
        QByteArray body;
    };
    // One request to the station, waited for; path is taken relative to the base address.
    Answer send(const QByteArray &method, const QString &path, const QByteArray &body = {},
                const QByteArray &contentType = {});

private:
    Options _options;
    QProcess _process;
    QNetworkAccessManager _network;
    quint16 _port = 0;
};
