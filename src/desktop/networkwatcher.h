#pragma once

#include <QNetworkInformation>
#include <QObject>

// Tells when the network comes back, from Qt's network information (NetworkManager on Linux).
// Without a back-end it simply never tells.
class NetworkWatcher final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads the platform's back-end and starts listening; false when there is none.
    bool start();

    // Whether the step from one reachability to the next means the network came back.
    static bool cameOnline(QNetworkInformation::Reachability before, QNetworkInformation::Reachability now);

signals:
    void online();

private:
    void onReachability(QNetworkInformation::Reachability reachability);

    QNetworkInformation::Reachability _reachability = QNetworkInformation::Reachability::Unknown;
};
