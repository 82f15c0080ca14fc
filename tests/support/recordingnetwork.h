#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

// The HTTP client as it is, which also records the address of every request that goes out.
class RecordingNetwork final : public QNetworkAccessManager {
public:
    // The requests to `url` sent so far.
    qsizetype requestsTo(const QUrl &url) const { return requested.count(url); }

    QList<QUrl> requested;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        requested.append(request.url());
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};
