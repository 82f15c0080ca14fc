#include "panels/gaussianblur.h"

#include <QList>

#include <algorithm>
#include <array>
#include <cmath>

namespace {
QList<double> kernel(double sigma)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    QList<double> weights(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        weights[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += weights[i + radius];
    }
    for (double &weight : weights) {
        weight /= sum;
    }
    return weights;
}

// One pass along rows (horizontal) or columns.
QImage blurPass(const QImage &source, const QList<double> &weights, bool horizontal)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const int width = source.width();
    const int height = source.height();
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            std::array<double, 4> sum{};
            for (int k = -radius; k <= radius; ++k) {
                const int sx = horizontal ? std::clamp(x + k, 0, width - 1) : x;
                const int sy = horizontal ? y : std::clamp(y + k, 0, height - 1);
                const QRgb pixel = reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx];
                const double weight = weights[k + radius];
                sum[0] += weight * qAlpha(pixel);
                sum[1] += weight * qRed(pixel);
                sum[2] += weight * qGreen(pixel);
                sum[3] += weight * qBlue(pixel);
            }
            const auto channel = [](double value) { return std::clamp(static_cast<int>(std::lround(value)), 0, 255); };
            out[x] = qRgba(channel(sum[1]), channel(sum[2]), channel(sum[3]), channel(sum[0]));
        }
    }
    return target;
}
} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    if (image.isNull() || sigma <= 0.0) {
        return image;
    }
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QList<double> weights = kernel(sigma);
    QImage blurred = blurPass(blurPass(source, weights, true), weights, false);
    blurred.setDevicePixelRatio(image.devicePixelRatio());
    return blurred;
}
