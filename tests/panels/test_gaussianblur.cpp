/*
 * Checks gaussianBlur on small images whose result can be worked out by hand: a single dot for the
 * weights, a plain colour for the edges and a black-to-white step for the softening.
 */
#include "panels/gaussianblur.h"

#include <QTest>

#include <cmath>

class TestGaussianBlur : public QObject {
    Q_OBJECT

private slots:
    // One white dot on black spreads by the normal distribution, the same way in x and y.
    void aDotSpreadsByTheNormalDistribution()
    {
        QImage image(21, 21, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        image.setPixel(10, 10, qRgb(255, 255, 255));
        const QImage blurred = gaussianBlur(image, 1.0);
        QCOMPARE(blurred.size(), image.size());

        // The weights are cut off 3 pixels from the centre and scaled to add up to 1. For 1.0 norm
        // is about 2.506, so the dot's centre keeps 255 / 6.28, about 41.
        double norm = 0.0;
        for (int i = -3; i <= 3; ++i) {
            norm += std::exp(-i * i / 2.0);
        }
        for (int dx = -4; dx <= 4; ++dx) {
            for (int dy = -4; dy <= 4; ++dy) {
                const double weight = std::abs(dx) > 3 || std::abs(dy) > 3
                    ? 0.0
                    : std::exp(-dx * dx / 2.0) * std::exp(-dy * dy / 2.0) / (norm * norm);
                const int red = qRed(blurred.pixel(10 + dx, 10 + dy));
                // One level either way allows for rounding.
                QVERIFY2(std::abs(red - 255.0 * weight) <= 1.0,
                         qPrintable(QStringLiteral("at %1,%2: %3").arg(dx).arg(dy).arg(red)));
                QCOMPARE(qAlpha(blurred.pixel(10 + dx, 10 + dy)), 255);
            }
        }
    }

    // A plain colour stays exactly that colour, also at the edges, which repeat rather than
    // fade to transparent.
    void aPlainColourStaysPlain()
    {
        QImage image(9, 5, QImage::Format_ARGB32);
        image.fill(QColor(0x12, 0x80, 0xEE));
        const QImage blurred = gaussianBlur(image, 2.0);
        for (int y = 0; y < blurred.height(); ++y) {
            for (int x = 0; x < blurred.width(); ++x) {
                // QColor drops the alpha of a QRgb, so this compares red, green and blue only.
                QCOMPARE(QColor(blurred.pixel(x, y)), QColor(0x12, 0x80, 0xEE));
            }
        }
    }

    void anEdgeIsSoftened()
    {
        QImage image(10, 1, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < 10; ++x) {
            image.setPixel(x, 0, x < 5 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
        const QImage blurred = gaussianBlur(image, 1.0);
        // By the weights above, pixel 4 comes to about 77 and pixel 5 to about 178. Pixels 0 and 9
        // lie 5 away from the other colour, out of reach.
        QVERIFY(qRed(blurred.pixel(4, 0)) > 20);
        QVERIFY(qRed(blurred.pixel(5, 0)) < 235);
        QCOMPARE(qRed(blurred.pixel(0, 0)), 0);
        QCOMPARE(qRed(blurred.pixel(9, 0)), 255);
    }
};

QTEST_APPLESS_MAIN(TestGaussianBlur)
#include "test_gaussianblur.moc"
