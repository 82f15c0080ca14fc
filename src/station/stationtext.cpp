/*
 * Cleans a text in two passes: the first drops or replaces single UTF-16 units, the second walks
 * what is left by grapheme cluster and shortens it. Because controls go first, they count towards
 * neither limit.
 */
#include "station/stationtext.h"

#include <QTextBoundaryFinder>

namespace {
bool isDirectionalFormatting(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The text without controls and directional formatting, each line or paragraph break or tab a
// space.
QString withoutControls(const QString &raw)
{
    QString kept;
    kept.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        const char16_t unit = c.unicode();
        if (unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == 0x2028 || unit == 0x2029) {
            kept.append(QLatin1Char(' '));
        } else if (!isControl(unit) && !isDirectionalFormatting(unit)) {
            kept.append(c);
        }
    }
    return kept;
}
} // namespace

QString StationText::clean(const QString &raw)
{
    const QString text = withoutControls(raw);
    // So few units can hold neither too many clusters nor one that is too long, so the cluster
    // walk is skipped.
    if (text.size() <= maxClusterLength) {
        return text;
    }
    QString fitting;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int count = 0;
    bool cut = false;
    for (qsizetype end = clusters.toNextBoundary(); end != -1; end = clusters.toNextBoundary()) {
        // Reached only when a further cluster exists: exactly 300 clusters pass without an
        // ellipsis, the 301st sets cut.
        if (count == maxClusters) {
            cut = true;
            break;
        }
        qsizetype length = end - start;
        if (length > maxClusterLength) {
            length = maxClusterLength;
            // A surrogate pair is kept whole or not at all.
            if (text.at(start + length - 1).isHighSurrogate()) {
                --length;
            }
        }
        fitting.append(QStringView(text).mid(start, length));
        // Moves past the whole cluster even when only its first units were kept, so the rest is
        // skipped.
        start = end;
        ++count;
    }
    if (cut) {
        fitting.append(QChar(0x2026));
    }
    return fitting;
}
