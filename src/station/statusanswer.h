#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One usable answer of the station's status endpoint.
struct StatusAnswer {
    QString text;
    QString aktivermod;
    QString imageUrl;
    bool wunschbox = false;
};

// Reads a status body as the station sends it: decoded by its Content-Type, a JSON object with
// the strings "text" and "aktivermod" and the boolean "wunschbox". The picture's file name
// ("bildurl", whatever type it has) is appended to pictureFolder. The title and the name are
// cleaned (StationText::clean) here, once, for everything that shows them. Anything else gives
// nothing.
std::optional<StatusAnswer> parseStatusAnswer(const QByteArray &body, const QByteArray &contentType,
                                              const QString &pictureFolder);
