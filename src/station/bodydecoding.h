#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Turns an HTTP body into text by the charset of its Content-Type: a known charset as given,
// JSON without one as UTF-8, anything else as ISO-8859-1. Decoding is strict: a body that is
// not valid in its charset gives nothing.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType);
