/*
 * Percent-encodes only the title; a malformed prefix yields an invalid URL.
 */
#include "panels/searchaddress.h"

QUrl searchAddress(const QString &prefix, const QString &title)
{
    return QUrl::fromEncoded(prefix.toUtf8() + QUrl::toPercentEncoding(title), QUrl::StrictMode);
}
