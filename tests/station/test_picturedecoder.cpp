#include "core/httprequest.h"
#include "picturefixtures.h"
#include "station/picturedecoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTest>

#include <array>

using namespace PictureFixtures;

namespace {
const QByteArray oneByOneGif =
    QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
} // namespace

class TestPictureDecoder : public QObject {
    Q_OBJECT

private slots:
    void decodesOnlySafePictures_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("expected"); // invalid: refused

        QTest::newRow("png") << encoded(filled(40, 30), "PNG") << QSize(40, 30);
        QTest::newRow("jpeg") << encoded(filled(64, 48), "JPEG") << QSize(64, 48);
        QTest::newRow("gif") << oneByOneGif << QSize(1, 1);
        // Found by fuzzing: a small frame on a canvas wider than the limit.
        QTest::newRow("gif canvas too wide")
            << QByteArray::fromBase64("R0lGODlhASMBAIAAAP8CAAAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==") << QSize();
        QTest::newRow("largest accepted extent") << encoded(filled(4096, 8), "PNG") << QSize(4096, 8);
        QTest::newRow("svg") << svgDrawing << QSize();
        QTest::newRow("8000 x 8000 png") << pngClaiming(8000, 8000) << QSize();
        QTest::newRow("too wide") << pngClaiming(4097, 1) << QSize();
        // Found by fuzzing: its rows' size overflows 64 bits.
        QTest::newRow("claims 2^32 - 1 a side") << pngClaiming(0xFFFFFFFF, 0xFFFFFFFF) << QSize();
        QTest::newRow("zero size") << pngClaiming(0, 0) << QSize();
        QTest::newRow("bmp") << encoded(filled(8, 8), "BMP") << QSize();
        QTest::newRow("error page") << QByteArray("<html><body>404 Not Found</body></html>") << QSize();
        QTest::newRow("empty") << QByteArray() << QSize();
        QTest::newRow("png signature only") << QByteArray("\x89PNG\r\n\x1a\n", 8) << QSize();
    }

    void decodesOnlySafePictures()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, expected);
        const std::optional<QImage> image = PictureDecoder::decode(bytes);
        QCOMPARE(image.has_value(), expected.isValid());
        if (image) {
            QCOMPARE(image->size(), expected);
        }
    }

    // A picture cut off in transfer never crashes and is refused with a reason, rather than
    // shown grey where its data ends.
    void aTruncatedPictureIsRefused()
    {
        const QByteArray jpeg = encoded(filled(200, 100), "JPEG");
        const QByteArray png = encoded(filled(200, 100), "PNG");
        // A PNG cut in its closing chunk holds every pixel still; cut in its data it is refused.
        const QList<QByteArray> cutOff{
            jpeg.left(2), jpeg.left(20),           jpeg.left(jpeg.size() / 2), jpeg.left(jpeg.size() - 2),
            png.left(20), png.left(png.size() / 2)};
        for (const QByteArray &bytes : cutOff) {
            QString refusal;
            QVERIFY(!PictureDecoder::decode(bytes, &refusal));
            QVERIFY(!refusal.isEmpty());
        }
        // Bytes after the end of the picture do not make it broken.
        QCOMPARE(PictureDecoder::decode(jpeg + QByteArray(16, '\0'))->size(), QSize(200, 100));

        // A camera's thumbnail is whole inside the picture's header; the picture itself is not.
        const QByteArray photo = withThumbnail(jpeg, encoded(filled(16, 16), "JPEG"));
        QCOMPARE(PictureDecoder::decode(photo)->size(), QSize(200, 100));
        QString refusal;
        QVERIFY(!PictureDecoder::decode(photo.left(photo.lastIndexOf(QByteArrayView("\xFF\xDA", 2)) + 40), &refusal));
        QCOMPARE(refusal, QStringLiteral("the JPEG is cut off"));
    }

    // Each scan of a JPEG is a pass over all of its blocks. A JPEG with more scans than a photo
    // has is refused before any of it is decoded: decoding the 4096 x 4096 one would take minutes.
    void aJpegWithMoreScansThanAPhotoIsRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: decoded
        const QByteArray photo = progressiveJpeg();
        const int allowedExtra = PictureDecoder::maxJpegScans - 10;
        QTest::newRow("progressive photo") << photo << QString();
        QTest::newRow("as many scans as allowed") << withScansRepeated(photo, allowedExtra, {16, 16}) << QString();
        QTest::newRow("one scan more") << withScansRepeated(photo, allowedExtra + 1, {16, 16})
                                       << "the JPEG has 33 scans, more than 32";
        QTest::newRow("4096 x 4096, last scan repeated")
            << withScansRepeated(photo, 1990, {4096, 4096}) << "the JPEG has 2000 scans, more than 32";
        // The scans of a thumbnail are data in the picture's header, not scans of the picture.
        QTest::newRow("thumbnail with many scans")
            << withThumbnail(photo, withScansRepeated(photo, 40, {16, 16})) << QString();
    }

    void aJpegWithMoreScansThanAPhotoIsRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QString reason;
        const std::optional<QImage> image = PictureDecoder::decode(bytes, &reason);
        QCOMPARE(reason, refusal);
        QCOMPARE(image.has_value(), refusal.isEmpty());
        if (image) {
            QCOMPARE(image->size(), QSize(16, 16));
        }
    }

    // A PNG's image data inflates to what its header needs and no more: every layout of rows
    // (bit depths, palettes, interlacing) is decoded, and data beyond it is refused before the
    // decoder inflates any of it. The inflating PNG would keep the decoder busy for seconds.
    void aPngInflatesToWhatItsHeaderNeeds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: decoded
        QTest::newRow("rgb") << pngOfZeros({13, 7}, 2, 8, false) << QString();
        QTest::newRow("rgba, 16 bits") << pngOfZeros({64, 64}, 6, 16, false) << QString();
        QTest::newRow("grey, 1 bit") << pngOfZeros({13, 7}, 0, 1, false) << QString();
        QTest::newRow("palette, 4 bits, interlaced") << pngOfZeros({13, 7}, 3, 4, true) << QString();
        QTest::newRow("grey and alpha, interlaced") << pngOfZeros({33, 17}, 4, 8, true) << QString();
        QTest::newRow("one pixel, interlaced") << pngOfZeros({1, 1}, 2, 8, true) << QString();
        QTest::newRow("one byte more") << pngOfZeros({13, 7}, 2, 8, false, 1)
                                       << "its image data inflates to more than the 280 bytes its header needs";
        QTest::newRow("interlaced, one row more")
            << pngOfZeros({13, 7}, 2, 8, true, 40)
            << "its image data inflates to more than the 287 bytes its header needs";
        // The decoder inflates each compressed text chunk up to 8 MB: they are left out.
        QTest::newRow("1 MB of compressed text")
            << withChunksAfterHeader(pngOfZeros({13, 7}, 2, 8, false), inflatingTextChunks("zTXt", 1024 * 1024))
            << QString();
        QTest::newRow("1 MB of compressed international text")
            << withChunksAfterHeader(pngOfZeros({13, 7}, 2, 8, false), inflatingTextChunks("iTXt", 1024 * 1024))
            << QString();
        QTest::newRow("64 x 64 with 1 MB of deflated zeros")
            << inflatingPng(1024 * 1024) << "its image data inflates to more than the 16448 bytes its header needs";
        QTest::newRow("64 x 64 with 5 MB of deflated zeros")
            << inflatingPng(maxPictureBytes - 1024)
            << "its image data inflates to more than the 16448 bytes its header needs";
    }

    void aPngInflatesToWhatItsHeaderNeeds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        QString reason;
        const std::optional<QImage> image = PictureDecoder::decode(bytes, &reason);
        QCOMPARE(reason, refusal);
        QCOMPARE(image.has_value(), refusal.isEmpty());
    }

    // Nothing shows a picture's text, and compressed text costs inflating: it is left out, and
    // the rest of the picture stays as it was.
    void aPngsCompressedTextIsLeftOut()
    {
        const QByteArray png = encoded(filled(13, 7), "PNG");
        const QByteArray texts = pngChunk("tEXt", QByteArray("Title\0Morgen", 12))
            + compressedTextChunk("zTXt", "Comment", "Hallo") + compressedTextChunk("iTXt", "Author", "Anna");
        const std::optional<QImage> image = PictureDecoder::decode(withChunksAfterHeader(png, texts));
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(13, 7));
        QCOMPARE(image->pixelColor(6, 3), QColor(Qt::darkCyan));
        QCOMPARE(image->textKeys(), QStringList{QStringLiteral("Title")});
    }

    // A decode that nobody wants any more stops at the next piece it reads, whatever the format,
    // and says so.
    void aDecodeNobodyWantsStopsAtItsNextPiece_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Noise, so that each picture is many pieces long.
        QImage noise(1500, 1500, QImage::Format_RGB32);
        QRandomGenerator generator(25);
        for (int y = 0; y < noise.height(); ++y) {
            generator.fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
        }
        QTest::newRow("png") << encoded(noise, "PNG");
        QTest::newRow("jpeg") << encoded(noise, "JPEG");
        QByteArray progressive;
        QBuffer buffer(&progressive);
        QImageWriter writer(&buffer, "JPEG");
        writer.setProgressiveScanWrite(true);
        QVERIFY(writer.write(noise));
        QTest::newRow("progressive jpeg") << progressive;
    }

    void aDecodeNobodyWantsStopsAtItsNextPiece()
    {
        QFETCH(QByteArray, bytes);
        int asked = 0;
        int askedWhenUnwanted = 0;
        const PictureDecoder::StillWanted wanted = [&] {
            ++asked;
            // Past reading the format and the size, into the picture itself.
            if (asked <= 30) {
                return true;
            }
            ++askedWhenUnwanted;
            return false;
        };
        QVERIFY(PictureDecoder::decode(bytes));
        QString refusal;
        QVERIFY(!PictureDecoder::decode(bytes, &refusal, wanted));
        QCOMPARE(refusal, QStringLiteral("nobody wants it any more"));
        // It stopped asking soon after: it did not read on to the end.
        QVERIFY2(askedWhenUnwanted <= 3, qPrintable(QString::number(askedWhenUnwanted)));
    }

    void aRefusalSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("error page") << QByteArray("<html>404</html>") << "not a picture";
        QTest::newRow("bmp") << encoded(filled(8, 8), "BMP") << "the format bmp is not accepted";
        QTest::newRow("too large") << pngClaiming(8000, 8000)
                                   << "its size 8000 x 8000 is outside 1 to 4096 pixels a side";
    }

    void aRefusalSaysWhy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QString refusal;
        QVERIFY(!PictureDecoder::decode(bytes, &refusal));
        QCOMPARE(refusal, reason);
    }

    void fitsLargePicturesKeepingTheirShape_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("smaller stays") << QSize(160, 160) << QSize(360, 240) << QSize(160, 160);
        QTest::newRow("square photo") << QSize(3000, 3000) << QSize(360, 240) << QSize(240, 240);
        QTest::newRow("wide banner") << QSize(1200, 300) << QSize(360, 240) << QSize(360, 90);
        QTest::newRow("exact fit") << QSize(360, 240) << QSize(360, 240) << QSize(360, 240);
    }

    void fitsLargePicturesKeepingTheirShape()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, bounds);
        QFETCH(QSize, expected);
        QCOMPARE(PictureDecoder::fittedInto(filled(picture.width(), picture.height()), bounds).size(), expected);
    }

    void theToastGetsOurOwnSmallPng()
    {
        const QByteArray png = PictureDecoder::toastPng(filled(1000, 500));
        QVERIFY(png.startsWith("\x89PNG"));
        QImage image;
        QVERIFY(image.loadFromData(png, "PNG"));
        QCOMPARE(image.size(), QSize(256, 128));
    }
};

QTEST_GUILESS_MAIN(TestPictureDecoder)
#include "test_picturedecoder.moc"
