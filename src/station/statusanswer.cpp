/*
 * Turns a status body into a StatusAnswer in stages: decode the bytes to text, parse the text as
 * JSON, check the types, then build the result. A failure in one of the first three ends with
 * nothing, so a caller never gets a half-filled answer. The picture's name is the exception: its
 * type is not checked, only written out as text.
 */
#include "station/statusanswer.h"

#include "station/bodydecoding.h"
#include "station/stationtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The picture's file name as the station sends it; whatever else stands there is written out
// as text, and a missing member reads "null".
QString jsonValueAsText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        // Seventeen significant digits tell any two doubles apart: 5 still reads "5", while 0.1
        // becomes "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}
} // namespace

std::optional<StatusAnswer> parseStatusAnswer(const QByteArray &body, const QByteArray &contentType,
                                              const QString &pictureFolder)
{
    const std::optional<QString> decoded = decodeBody(body, contentType);
    if (!decoded) {
        return std::nullopt;
    }
    // fromJson takes UTF-8, so the decoded text is encoded again, whatever charset the body came
    // in.
    const QJsonDocument document = QJsonDocument::fromJson(decoded->toUtf8());
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject answer = document.object();
    const QJsonValue text = answer.value(QStringLiteral("text"));
    const QJsonValue moderator = answer.value(QStringLiteral("aktivermod"));
    const QJsonValue wunschbox = answer.value(QStringLiteral("wunschbox"));
    // A missing member is Undefined and fails here like a wrong type; an empty string passes.
    if (!text.isString() || !moderator.isString() || !wunschbox.isBool()) {
        return std::nullopt;
    }
    return StatusAnswer{
        .text = StationText::clean(text.toString()),
        .aktivermod = StationText::clean(moderator.toString()),
        .imageUrl = pictureFolder + jsonValueAsText(answer.value(QStringLiteral("bildurl"))),
        .wunschbox = wunschbox.toBool(),
    };
}
