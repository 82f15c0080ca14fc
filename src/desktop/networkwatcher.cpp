/*
 * Turns Qt's reachability reports into one signal for the step to Online: the state found at the
 * start is the baseline, and each later report is compared with the one before it.
 */
#include "desktop/networkwatcher.h"

#include "core/logging.h"

bool NetworkWatcher::start()
{
    if (!QNetworkInformation::loadDefaultBackend() || !QNetworkInformation::instance()) {
        qCInfo(lcNetwork) << "No network information: the network's return goes unnoticed";
        return false;
    }
    QNetworkInformation *information = QNetworkInformation::instance();
    _reachability = information->reachability();
    connect(information, &QNetworkInformation::reachabilityChanged, this, &NetworkWatcher::onReachability);
    return true;
}

bool NetworkWatcher::cameOnline(QNetworkInformation::Reachability before, QNetworkInformation::Reachability now)
{
    // Unknown to Online counts as a return too; Online to Online does not, so a repeated report
    // stays silent.
    return now == QNetworkInformation::Reachability::Online && before != QNetworkInformation::Reachability::Online;
}

void NetworkWatcher::onReachability(QNetworkInformation::Reachability reachability)
{
    const QNetworkInformation::Reachability before = std::exchange(_reachability, reachability);
    if (cameOnline(before, reachability)) {
        emit online();
    }
}
