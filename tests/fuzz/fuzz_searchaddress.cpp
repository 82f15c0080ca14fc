// Any title the station sends becomes a search for exactly that title: the address keeps the
// prefix's scheme, host and path, and its query value decodes back to the title.
#include "panels/searchaddress.h"

#include <QUrlQuery>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const std::array<QString, 3> prefixes{
        QStringLiteral("https://search.example/search?q="),
        QStringLiteral("https://www.search.example/results?hl=de&query="),
        QStringLiteral("http://127.0.0.1:8080/find?lang=de&q="),
    };
    if (size == 0) {
        return 0;
    }
    const QString &prefix = prefixes[data[0] % prefixes.size()];
    const QString title = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const QUrl address = searchAddress(prefix, title);
    const QUrl base(prefix);
    if (!address.isValid() || address.scheme() != base.scheme() || address.host() != base.host()
        || address.port() != base.port() || address.path() != base.path()) {
        std::abort();
    }
    // The title is the last value, after the prefix's own query.
    const QByteArray query = address.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray baseQuery = base.query(QUrl::FullyEncoded).toLatin1();
    if (!query.startsWith(baseQuery) || QUrl::fromPercentEncoding(query.mid(baseQuery.size())) != title) {
        std::abort();
    }
    return 0;
}
