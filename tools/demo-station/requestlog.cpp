/*
 * Keeps incoming song requests in memory together with a verdict on their form. Malformed requests
 * are kept too, so a test can see exactly what was sent.
 */
#include "requestlog.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QStringList>

QJsonObject RequestLog::record(const QByteArray &contentType, const QByteArray &body)
{
    QJsonObject entry{
        {QStringLiteral("receivedAt"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("contentType"), QString::fromLatin1(contentType)},
        {QStringLiteral("body"), QString::fromUtf8(body)},
    };
    // A body that is not JSON yields an empty object here, so the four members are recorded as
    // empty strings and "valid" is false.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    bool valid = document.isObject();
    const QJsonObject request = document.object();
    for (const QString &key :
         {QStringLiteral("name"), QStringLiteral("wunsch"), QStringLiteral("alternative"), QStringLiteral("gruss")}) {
        // Only the type counts: an empty string passes, a missing member or a number does not.
        valid = valid && request.value(key).isString();
        entry.insert(key, request.value(key).toString());
    }
    entry.insert(QStringLiteral("valid"), valid);

    // Making room before appending keeps the list at no more than 1000 entries.
    if (_entries.size() == capacity) {
        _entries.removeFirst();
    }
    _entries.append(entry);
    return entry;
}

QJsonArray RequestLog::toJson() const
{
    QJsonArray array;
    for (const QJsonObject &entry : _entries) {
        array.append(entry);
    }
    return array;
}
