/*
 * Picks a decoder from the Content-Type header and applies it to the whole body. The header is
 * split into a lower-cased media type and charset, then tried in order: ASCII names, other names
 * Qt knows, JSON without a charset, and ISO-8859-1 as the fallback, which cannot fail because each
 * byte maps to a character.
 */
#include "station/bodydecoding.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>

namespace {

struct MediaType {
    QByteArray essence;
    QByteArray charset;
};

MediaType parseContentType(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    MediaType mediaType{parts.value(0).trimmed().toLower(), {}};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        // A parameter Charset="UTF-8" yields utf-8; if several are given, the last one wins.
        mediaType.charset = value.trimmed().toLower();
    }
    return mediaType;
}

bool isAsciiName(const QByteArray &charset)
{
    static const QByteArray names[] = {"us-ascii", "ascii", "us", "iso646-us", "ansi_x3.4-1968", "cp367"};
    return std::find(std::begin(names), std::end(names), charset) != std::end(names);
}

std::optional<QString> decodeStrictly(const QByteArray &body, QStringConverter::Encoding encoding)
{
    // Stateless makes a sequence cut off at the end of the body an error, instead of being held
    // back for more input.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

} // namespace

std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType)
{
    const MediaType mediaType = parseContentType(contentType);

    if (isAsciiName(mediaType.charset)) {
        if (std::any_of(body.cbegin(), body.cend(), [](char byte) { return static_cast<unsigned char>(byte) > 127; })) {
            return std::nullopt;
        }
        return QString::fromLatin1(body);
    }
    if (!mediaType.charset.isEmpty()) {
        // The machine's locale encoding is refused, so the result does not depend on where the
        // program runs; such a name falls through to ISO-8859-1.
        if (const auto encoding = QStringConverter::encodingForName(mediaType.charset.constData());
            encoding && *encoding != QStringConverter::System) {
            return decodeStrictly(body, *encoding);
        }
    }
    if (mediaType.charset.isEmpty() && mediaType.essence == "application/json") {
        return decodeStrictly(body, QStringConverter::Utf8);
    }
    return QString::fromLatin1(body);
}
