#include "station/picturedecoder.h"

#include <QBuffer>
#include <QIODevice>
#include <QImageReader>
#include <QScopeGuard>
#include <QtEndian>

#include <array>
#include <cstring>

#include <zlib.h>

namespace PictureDecoder {

namespace {
constexpr std::array<const char *, 4> acceptedFormats{"png", "jpeg", "gif", "webp"};
constexpr QSize toastBounds{256, 256};

bool withinLimits(QSize size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= maxExtent && size.height() <= maxExtent;
}

// What a JPEG's markers say about it.
struct JpegLayout {
    // The end-of-image marker closes its last scan. A JPEG cut off in transfer still decodes,
    // grey where the data ends, so only a whole one is shown.
    bool whole = false;
    int scans = 0;
};

// Walks the markers as the decoder reads them: a segment carries its length, and a scan's
// entropy-coded data runs to the next marker that is not a restart (0xFF is always stuffed there,
// so no marker can appear by chance). Bytes between markers are skipped, as the decoder skips them.
JpegLayout jpegLayout(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    const auto nextFF = [&](qsizetype from) {
        const void *found = from < size ? std::memchr(data + from, 0xFF, size_t(size - from)) : nullptr;
        return found ? static_cast<const unsigned char *>(found) - data : size;
    };
    JpegLayout layout;
    qsizetype at = 2; // after the start-of-image marker, which told the format
    while (true) {
        at = nextFF(at);
        while (at < size && data[at] == 0xFF) {
            ++at;
        }
        if (at >= size) {
            return layout;
        }
        const unsigned char marker = data[at++];
        if (marker == 0xD9) {
            layout.whole = layout.scans > 0;
            return layout;
        }
        const bool standalone = marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
        if (standalone) {
            continue;
        }
        if (at + 2 > size) {
            return layout;
        }
        at += (data[at] << 8) | data[at + 1];
        if (marker != 0xDA) {
            continue;
        }
        ++layout.scans;
        for (at = nextFF(at); at + 1 < size; at = nextFF(at + 2)) {
            const unsigned char next = data[at + 1];
            if (next != 0x00 && (next < 0xD0 || next > 0xD7)) {
                break;
            }
        }
    }
}

// The bytes a PNG's image data inflates to, as its header says: each row of each pass starts
// with a filter byte, and an interlaced picture has seven passes over parts of its pixels.
std::optional<qint64> pngInflatedSize(const unsigned char *header)
{
    const qint64 width = qFromBigEndian<quint32>(header);
    const qint64 height = qFromBigEndian<quint32>(header + 4);
    const int depth = header[8];
    const int colourType = header[9];
    const int interlace = header[12];
    int channels = 0;
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        break;
    case 2: // RGB
        channels = 3;
        break;
    case 4: // grey and alpha
        channels = 2;
        break;
    case 6: // RGBA
        channels = 4;
        break;
    default:
        return std::nullopt;
    }
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) || interlace > 1) {
        return std::nullopt;
    }
    const auto passSize = [&](qint64 x0, qint64 y0, qint64 dx, qint64 dy) -> qint64 {
        const qint64 columns = width > x0 ? (width - x0 + dx - 1) / dx : 0;
        const qint64 rows = height > y0 ? (height - y0 + dy - 1) / dy : 0;
        return columns == 0 ? 0 : rows * (1 + (columns * channels * depth + 7) / 8);
    };
    if (interlace == 0) {
        return passSize(0, 0, 1, 1);
    }
    return passSize(0, 0, 8, 8) + passSize(4, 0, 8, 8) + passSize(0, 4, 4, 8) + passSize(2, 0, 4, 4)
        + passSize(0, 2, 2, 4) + passSize(1, 0, 2, 2) + passSize(0, 1, 1, 2);
}

// A PNG as the decoder may have it, or why not.
struct PngCheck {
    QString refusal{};
    // Without its compressed text chunks, when it had any.
    std::optional<QByteArray> withoutText{};
};

// The decoder inflates every byte of a PNG's image data, also what the picture does not need,
// and every compressed text chunk up to 8 MB each: a few MB of deflated zeros keep it busy for
// seconds, or for minutes in text chunks. So the chunks are walked first: the image data is
// inflated here, into nothing and only as far as the header's size and one piece more, and the
// compressed text, which nobody shows, is left out.
PngCheck checkPng(const QByteArray &bytes, const StillWanted &stillWanted)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    std::optional<qint64> needed;
    QList<std::pair<qsizetype, qsizetype>> texts;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return {.refusal = QStringLiteral("no memory to check its image data")};
    }
    const auto endInflate = qScopeGuard([&stream] { inflateEnd(&stream); });
    std::array<unsigned char, 64 * 1024> sink;
    bool streamEnded = false;
    for (qsizetype at = 8; at + 8 <= size;) {
        const qint64 length = qFromBigEndian<quint32>(data + at);
        const QByteArrayView type(data + at + 4, 4);
        const qsizetype chunk = at;
        const qsizetype start = at + 8;
        const qsizetype available = qsizetype(qMin<qint64>(length, size - start));
        at = qMin(start + available + 4, size);
        if (type == "IHDR") {
            if (length < 13 || available < 13) {
                return {.refusal = QStringLiteral("its PNG header is broken")};
            }
            // Refused for its size before anything is inflated.
            if (!withinLimits(QSize(qFromBigEndian<qint32>(data + start), qFromBigEndian<qint32>(data + start + 4)))) {
                return {};
            }
            needed = pngInflatedSize(data + start);
            if (!needed) {
                return {.refusal = QStringLiteral("its PNG header is broken")};
            }
            continue;
        }
        if (type == "zTXt" || type == "iTXt") {
            texts.append({chunk, at});
            continue;
        }
        if (type == "IEND") {
            break;
        }
        if (type != "IDAT" || streamEnded) {
            continue;
        }
        if (!needed) {
            return {.refusal = QStringLiteral("its image data comes before its PNG header")};
        }
        stream.next_in = const_cast<unsigned char *>(data + start);
        stream.avail_in = uInt(available);
        while (stream.avail_in > 0) {
            if (stillWanted && !stillWanted()) {
                return {.refusal = QStringLiteral("nobody wants it any more")};
            }
            stream.next_out = sink.data();
            stream.avail_out = uInt(sink.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            if (qint64(stream.total_out) > *needed) {
                return {.refusal = QStringLiteral("its image data inflates to more than the %1 bytes its header needs")
                                       .arg(*needed)};
            }
            if (status == Z_STREAM_END) {
                streamEnded = true;
                break;
            }
            if (status != Z_OK) {
                return {.refusal = QStringLiteral("its image data is not deflated data")};
            }
        }
    }
    if (texts.isEmpty()) {
        return {};
    }
    QByteArray withoutText;
    qsizetype kept = 0;
    for (const auto &[from, to] : texts) {
        withoutText += QByteArrayView(data + kept, from - kept);
        kept = to;
    }
    withoutText += QByteArrayView(data + kept, size - kept);
    return {.withoutText = withoutText};
}

// Reads the bytes for Qt's decoders, which read them in pieces: once nobody wants the picture,
// the next piece fails, and so does the decoding. Not a QBuffer: Qt's JPEG reader takes a
// QBuffer's bytes whole, without reading them.
class WantedBytes final : public QIODevice {
public:
    WantedBytes(const QByteArray &bytes, const StillWanted &stillWanted)
        : _stillWanted(stillWanted)
    {
        setBytes(bytes);
    }

    void setBytes(const QByteArray &bytes)
    {
        close();
        _bytes = bytes;
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override { return _bytes.size(); }

protected:
    qint64 readData(char *into, qint64 most) override
    {
        if (_stillWanted && !_stillWanted()) {
            return -1;
        }
        const qint64 count = qMax<qint64>(0, qMin(most, _bytes.size() - pos()));
        std::memcpy(into, _bytes.constData() + pos(), size_t(count));
        return count;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray _bytes;
    const StillWanted &_stillWanted;
};

std::nullopt_t refuse(QString *refusal, const QString &reason)
{
    if (refusal) {
        *refusal = reason;
    }
    return std::nullopt;
}

QString describe(QSize size)
{
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

bool isAccepted(const QByteArray &format)
{
    for (const char *accepted : acceptedFormats) {
        if (format == accepted) {
            return true;
        }
    }
    return false;
}
std::optional<QImage> decodeWhileWanted(const QByteArray &bytes, QString *refusal, const StillWanted &stillWanted)
{
    // Set once: pictures are decoded on several threads at a time.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(allocationLimitMiB);
        return true;
    }();
    Q_UNUSED(limitSet);
    WantedBytes buffer(bytes, stillWanted);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!isAccepted(format)) {
        return refuse(refusal,
                      format.isEmpty() ? QStringLiteral("not a picture")
                                       : QStringLiteral("the format %1 is not accepted").arg(QLatin1String(format)));
    }
    // Reading a PNG's size already inflates the text chunks before its image data.
    if (format == "png") {
        const PngCheck check = checkPng(bytes, stillWanted);
        if (!check.refusal.isEmpty()) {
            return refuse(refusal, check.refusal);
        }
        if (check.withoutText) {
            buffer.setBytes(*check.withoutText);
            reader.setDevice(&buffer);
        }
    }
    if (!withinLimits(reader.size())) {
        return refuse(
            refusal,
            QStringLiteral("its size %1 is outside 1 to %2 pixels a side").arg(describe(reader.size())).arg(maxExtent));
    }
    if (format == "jpeg") {
        const JpegLayout layout = jpegLayout(bytes);
        if (!layout.whole) {
            return refuse(refusal, QStringLiteral("the JPEG is cut off"));
        }
        // Every scan is a pass over all of the picture's blocks: a picture that repeats its
        // scans keeps the decoder busy for minutes.
        if (layout.scans > maxJpegScans) {
            return refuse(refusal,
                          QStringLiteral("the JPEG has %1 scans, more than %2").arg(layout.scans).arg(maxJpegScans));
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        return refuse(refusal, QStringLiteral("it cannot be decoded: %1").arg(reader.errorString()));
    }
    // A GIF's frame may be smaller than its canvas, and the canvas is what comes out.
    if (!withinLimits(image.size())) {
        return refuse(refusal,
                      QStringLiteral("its canvas %1 is outside 1 to %2 pixels a side")
                          .arg(describe(image.size()))
                          .arg(maxExtent));
    }
    image.setDevicePixelRatio(1.0);
    return image;
}
} // namespace

std::optional<QImage> decode(const QByteArray &bytes, QString *refusal, const StillWanted &stillWanted)
{
    std::optional<QImage> image = decodeWhileWanted(bytes, refusal, stillWanted);
    // Whatever failed then failed for that; and Qt's JPEG reader ends a picture whose data
    // stops early as if it were whole, grey below.
    if (stillWanted && !stillWanted()) {
        return refuse(refusal, QStringLiteral("nobody wants it any more"));
    }
    return image;
}

QImage fittedInto(const QImage &image, QSize bounds)
{
    if (image.width() <= bounds.width() && image.height() <= bounds.height()) {
        return image;
    }
    return image.scaled(bounds, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QByteArray toastPng(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    fittedInto(image, toastBounds).save(&buffer, "PNG");
    return png;
}

} // namespace PictureDecoder
