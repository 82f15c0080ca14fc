#pragma once

#include <QJsonObject>

// The requests the station has received since it started, by kind: a long run against it
// shows from these that the player kept asking.
struct Traffic {
    qint64 statusRequests = 0;
    qint64 pictureRequests = 0;
    qint64 songRequests = 0;
    qint64 streamRequests = 0;
    // How often the status answers put up another picture address than the answer before: a
    // player that fetches each picture once asks for no more pictures than this.
    qint64 picturesPutUp = 0;

    QJsonObject toJson() const
    {
        return QJsonObject{
            {QStringLiteral("statusRequests"), statusRequests}, {QStringLiteral("pictureRequests"), pictureRequests},
            {QStringLiteral("songRequests"), songRequests},     {QStringLiteral("streamRequests"), streamRequests},
            {QStringLiteral("picturesPutUp"), picturesPutUp},
        };
    }
};
