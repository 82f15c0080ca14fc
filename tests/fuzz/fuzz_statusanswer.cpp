// The status body as the station's server could send it: the first line is the Content-Type,
// the rest the body.
#include "station/stationtext.h"
#include "station/statusanswer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
// What every consumer of a title or a name relies on: no controls, bounded length.
bool isClean(const QString &text)
{
    constexpr qsizetype longest = StationText::maxClusters * StationText::maxClusterLength + 1;
    if (text.size() > longest) {
        return false;
    }
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F) || c.unicode() == 0x202E;
    });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    const QByteArray body = lineEnd < 0 ? input : input.mid(lineEnd + 1);

    const QString folder = QStringLiteral("https://station.example/bilder/");
    if (const std::optional<StatusAnswer> answer = parseStatusAnswer(body, contentType, folder)) {
        // The picture always stays below the station's picture folder.
        if (!answer->imageUrl.startsWith(folder) || !isClean(answer->text) || !isClean(answer->aktivermod)) {
            std::abort();
        }
    }
    return 0;
}
