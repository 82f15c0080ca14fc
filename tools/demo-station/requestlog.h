#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

// The song requests the station has received, oldest first. Bounded, since the demo may run
// for days.
class RequestLog {
public:
    static constexpr qsizetype capacity = 1000;

    // Records a request as it came; returns the recorded entry. "valid" tells whether the body
    // is a JSON object with the four text members of a song request.
    QJsonObject record(const QByteArray &contentType, const QByteArray &body);
    QJsonArray toJson() const;

private:
    QList<QJsonObject> _entries;
};
