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

std::optional<QImage> decode(const QByteArray &bytes)
{
    QImageReader::setAllocationLimit(allocationLimitMiB);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!isAccepted(reader.format())) {
        return std::nullopt;
    }
    if (!withinLimits(reader.size())) {
        return std::nullopt;
    }
    QImage image;
    // A GIF's frame may be smaller than its canvas, and the canvas is what comes out.
    if (!reader.read(&image) || !withinLimits(image.size())) {
        return std::nullopt;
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
