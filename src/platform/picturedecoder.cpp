#include "platform/picturedecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <array>

namespace PictureDecoder {

namespace {
constexpr std::array<const char *, 4> acceptedFormats{"png", "jpeg", "gif", "webp"};
constexpr QSize toastBounds{256, 256};

bool withinLimits(QSize size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= maxExtent && size.height() <= maxExtent;
}

// A JPEG cut off in transfer still decodes, grey where the data ends; only a JPEG whose last
// scan is closed by the end-of-image marker is whole. Inside a scan 0xFF is always stuffed, so
// neither marker can appear there by chance.
bool isWholeJpeg(const QByteArray &bytes)
{
    const qsizetype lastScan = bytes.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return lastScan >= 0 && bytes.indexOf(QByteArrayView("\xFF\xD9", 2), lastScan) >= 0;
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
    QImageReader::setAllocationLimit(allocationLimitMiB);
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
    if (format == "jpeg" && !isWholeJpeg(bytes)) {
        return refuse(refusal, QStringLiteral("the JPEG is cut off"));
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
