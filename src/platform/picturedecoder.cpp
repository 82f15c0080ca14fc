#include "platform/picturedecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <array>
#include <cstring>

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
} // namespace

std::optional<QImage> decode(const QByteArray &bytes, QString *refusal)
{
    // Set once: pictures are decoded on several threads at a time.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(allocationLimitMiB);
        return true;
    }();
    Q_UNUSED(limitSet);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (!isAccepted(format)) {
        return refuse(refusal, format.isEmpty() ? QStringLiteral("not a picture")
                                                : QStringLiteral("the format %1 is not accepted").arg(QLatin1String(format)));
    }
    if (!withinLimits(reader.size())) {
        return refuse(refusal, QStringLiteral("its size %1 is outside 1 to %2 pixels a side")
                                   .arg(describe(reader.size())).arg(maxExtent));
    }
    if (format == "jpeg") {
        const JpegLayout layout = jpegLayout(bytes);
        if (!layout.whole) {
            return refuse(refusal, QStringLiteral("the JPEG is cut off"));
        }
        // Every scan is a pass over all of the picture's blocks: a picture that repeats its
        // scans keeps the decoder busy for minutes.
        if (layout.scans > maxJpegScans) {
            return refuse(refusal, QStringLiteral("the JPEG has %1 scans, more than %2")
                                       .arg(layout.scans).arg(maxJpegScans));
        }
    }
    QImage image;
    if (!reader.read(&image)) {
        return refuse(refusal, QStringLiteral("it cannot be decoded: %1").arg(reader.errorString()));
    }
    // A GIF's frame may be smaller than its canvas, and the canvas is what comes out.
    if (!withinLimits(image.size())) {
        return refuse(refusal, QStringLiteral("its canvas %1 is outside 1 to %2 pixels a side")
                                   .arg(describe(image.size())).arg(maxExtent));
    }
    image.setDevicePixelRatio(1.0);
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
