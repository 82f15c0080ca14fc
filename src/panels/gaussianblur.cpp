/*
 * Blurs an image by running the same one-dimensional kernel along the rows and then along the
 * columns, which costs far less than a square kernel of the same radius. gaussianBlur converts the
 * image once, and both passes gather weighted pixels in Sum. Sum's rounding shift relies on
 * weights that add up to exactly 65536.
 */
#include "panels/gaussianblur.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr int weightBits = 16;
constexpr std::uint32_t weightOne = 1U << weightBits;

// The kernel in fixed point, summing to exactly one, so a plain colour stays exactly itself.
// Integer weights make the request form's blur about twice as fast as doubles did.
QList<std::uint32_t> kernel(double sigma)
{
    // Three standard deviations hold nearly all of the curve: a sigma of 2 gives radius 6 and 13
    // weights.
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    QList<double> exact(2 * radius + 1);
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        exact[i + radius] = std::exp(-(i * i) / (2.0 * sigma * sigma));
        sum += exact[i + radius];
    }
    QList<std::uint32_t> weights(exact.size());
    std::uint32_t total = 0;
    for (qsizetype i = 0; i < exact.size(); ++i) {
        weights[i] = static_cast<std::uint32_t>(std::lround(exact[i] / sum * weightOne));
        total += weights[i];
    }
    // The centre takes the rounding difference. If total is 65537, the unsigned subtraction wraps
    // round and the addition wraps back, so the centre loses 1.
    weights[radius] += weightOne - total;
    return weights;
}

struct Sum {
    // The largest sum is 255 * 65536 = 16711680, so 32 bits hold it with the rounding half added.
    std::uint32_t a = 0, r = 0, g = 0, b = 0;

    void add(QRgb pixel, std::uint32_t weight)
    {
        a += weight * qAlpha(pixel);
        r += weight * qRed(pixel);
        g += weight * qGreen(pixel);
        b += weight * qBlue(pixel);
    }

    QRgb pixel() const
    {
        constexpr std::uint32_t half = weightOne / 2;
        return qRgba(int((r + half) >> weightBits), int((g + half) >> weightBits), int((b + half) >> weightBits),
                     int((a + half) >> weightBits));
    }
};

// Along each row: the source pixel of tap k at x is row[clamp(x + k)].
QImage horizontalPass(const QImage &source, const QList<std::uint32_t> &weights)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const int width = source.width();
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            Sum sum;
            for (int k = -radius; k <= radius; ++k) {
                // Clamping repeats the edge: at x = 0 with radius 6, the taps from -6 to 0 all
                // read pixel 0.
                sum.add(row[std::clamp(x + k, 0, width - 1)], weights[k + radius]);
            }
            out[x] = sum.pixel();
        }
    }
    return target;
}

// Along each column, a whole row at a time, so every tap reads memory in order.
QImage verticalPass(const QImage &source, const QList<std::uint32_t> &weights)
{
    const int radius = static_cast<int>(weights.size() / 2);
    const int width = source.width();
    const int height = source.height();
    QImage target(source.size(), QImage::Format_ARGB32_Premultiplied);
    QList<Sum> sums(width);
    for (int y = 0; y < height; ++y) {
        // The column sums are reused from row to row and must start each one at zero.
        std::fill(sums.begin(), sums.end(), Sum{});
        for (int k = -radius; k <= radius; ++k) {
            const auto *row = reinterpret_cast<const QRgb *>(source.constScanLine(std::clamp(y + k, 0, height - 1)));
            const std::uint32_t weight = weights[k + radius];
            for (int x = 0; x < width; ++x) {
                sums[x].add(row[x], weight);
            }
        }
        auto *out = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            out[x] = sums[x].pixel();
        }
    }
    return target;
}
} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    // This also keeps a zero sigma out of the kernel, which divides by it.
    if (image.isNull() || sigma <= 0.0) {
        return image;
    }
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QList<std::uint32_t> weights = kernel(sigma);
    QImage blurred = verticalPass(horizontalPass(source, weights), weights);
    // The passes create images with a ratio of 1; without this a high-resolution picture would be
    // drawn too large.
    blurred.setDevicePixelRatio(image.devicePixelRatio());
    return blurred;
}
