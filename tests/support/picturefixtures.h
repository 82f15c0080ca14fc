#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QtEndian>

#include <zlib.h>

// Pictures as a station's web server might send them, made in memory.
namespace PictureFixtures {

inline QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QImage filled(int width, int height, QColor colour = Qt::darkCyan)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), length.data());
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(type + data), crc.data());
    return length + type + data + crc;
}

// A PNG that claims a size in its header; decoding it for real would take width x height x 4
// bytes, which the decoder must refuse before it allocates anything.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 2; // colour type: RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header)
        + pngChunk("IDAT", QByteArray::fromHex("789c030000000001")) + pngChunk("IEND", {});
}

// A PNG of black pixels with the given IHDR fields, its image data exactly what the header asks
// for plus `extraBytes` zeros: each row of each pass a filter byte and its pixels, an interlaced
// picture in seven passes.
inline QByteArray pngOfZeros(QSize size, int colourType, int bitDepth, bool interlaced, int extraBytes = 0)
{
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    const auto passBytes = [&](int x0, int y0, int dx, int dy) {
        const int columns = size.width() > x0 ? (size.width() - x0 + dx - 1) / dx : 0;
        const int rows = size.height() > y0 ? (size.height() - y0 + dy - 1) / dy : 0;
        return columns == 0 ? 0 : rows * (1 + (columns * channels * bitDepth + 7) / 8);
    };
    const int raw = interlaced ? passBytes(0, 0, 8, 8) + passBytes(4, 0, 8, 8) + passBytes(0, 4, 4, 8)
            + passBytes(2, 0, 4, 4) + passBytes(0, 2, 2, 4) + passBytes(1, 0, 2, 2) + passBytes(0, 1, 1, 2)
                               : passBytes(0, 0, 1, 1);
    const QByteArray pixels(raw + extraBytes, '\0');
    QByteArray data(int(compressBound(uLong(pixels.size()))), '\0');
    uLongf written = uLongf(data.size());
    compress2(reinterpret_cast<Bytef *>(data.data()), &written, reinterpret_cast<const Bytef *>(pixels.constData()),
              uLong(pixels.size()), 9);
    data.truncate(qsizetype(written));

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(size.width()), header.data());
    qToBigEndian<quint32>(quint32(size.height()), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colourType);
    header[12] = interlaced ? 1 : 0;
    QByteArray chunks = pngChunk("IHDR", header);
    if (colourType == 3) {
        chunks += pngChunk("PLTE", QByteArray(3 << bitDepth, '\0'));
    }
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunks + pngChunk("IDAT", data) + pngChunk("IEND", {});
}

// A 64 x 64 RGBA PNG whose one IDAT chunk is about `deflatedBytes` of deflated zeros, as zlib
// writes them at level 9: it inflates to about a thousand times that, where the picture needs
// 16 KiB. Made without inflating anything: after a full flush zlib's output for 1 MiB of zeros
// is the same each time, so the stream is that piece repeated.
inline QByteArray inflatingPng(qsizetype deflatedBytes)
{
    constexpr int block = 1024 * 1024;
    const QByteArray zeros(block, '\0');
    z_stream stream{};
    deflateInit(&stream, 9);
    const auto deflated = [&](int flush) {
        QByteArray out(deflateBound(&stream, block), '\0');
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = block;
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        out.truncate(out.size() - stream.avail_out);
        return out;
    };
    QByteArray data = deflated(Z_FULL_FLUSH);
    const QByteArray piece = deflated(Z_FULL_FLUSH);
    deflateEnd(&stream);
    const qsizetype pieces = qMax<qsizetype>(1, (deflatedBytes - data.size()) / piece.size());
    data += piece.repeated(pieces);
    // The last, empty block, and the Adler-32 of that many zeros.
    QByteArray check(4, '\0');
    qToBigEndian<quint32>(quint32((pieces + 1) * block % 65521) << 16 | 1, check.data());
    data += QByteArray("\x03\x00", 2) + check;

    QByteArray header(13, '\0');
    qToBigEndian<quint32>(64, header.data());
    qToBigEndian<quint32>(64, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // colour type: RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data)
        + pngChunk("IEND", {});
}

// The PNG with the chunks put right after its header.
inline QByteArray withChunksAfterHeader(const QByteArray &png, const QByteArray &chunks)
{
    constexpr qsizetype afterHeader = 8 + 12 + 13;
    return png.left(afterHeader) + chunks + png.mid(afterHeader);
}

// A compressed text chunk (zTXt, or iTXt with its compression flag set) with the keyword and
// the text, as zlib deflates it at level 9.
inline QByteArray compressedTextChunk(const QByteArray &type, const QByteArray &keyword, const QByteArray &text)
{
    QByteArray deflated(int(compressBound(uLong(text.size()))), '\0');
    uLongf written = uLongf(deflated.size());
    compress2(reinterpret_cast<Bytef *>(deflated.data()), &written, reinterpret_cast<const Bytef *>(text.constData()),
              uLong(text.size()), 9);
    deflated.truncate(qsizetype(written));
    // iTXt: compressed, method 0, no language tag, no translated keyword.
    const QByteArray head = type == "iTXt" ? QByteArray("\0\1\0\0\0", 5) : QByteArray("\0\0", 2);
    return pngChunk(type, keyword + head + deflated);
}

// About `bytes` of compressed text chunks, each of them nearly 8 MB of deflated zeros: the
// most the decoder inflates of one.
inline QByteArray inflatingTextChunks(const QByteArray &type, qsizetype bytes)
{
    const QByteArray chunk = compressedTextChunk(type, "Comment", QByteArray(7900000, '\0'));
    return chunk.repeated(qMax<qsizetype>(1, bytes / chunk.size()));
}

inline const QByteArray svgDrawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                     "<rect width=\"10\" height=\"10\"/></svg>";

// A 16 x 16 progressive JPEG as libjpeg writes a colour photo: ten scans, each after Huffman
// tables of its own.
inline QByteArray progressiveJpeg()
{
    return QByteArray::fromBase64(
        "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcp"
        "LDAxNDQ0Hyc5PTgyPC4zNDL/2wBDAQkJCQwLDBgNDRgyIRwhMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIyMjIy"
        "MjIyMjIyMjIyMjIyMjL/wgARCAAQABADASIAAhEBAxEB/8QAFgABAQEAAAAAAAAAAAAAAAAABQQG/8QAFQEBAQAAAAAAAAAA"
        "AAAAAAAAAQL/2gAMAwEAAhADEAAAAc22lXR//8QAFhAAAwAAAAAAAAAAAAAAAAAAAAID/9oACAEBAAEFAkgJASAkD//EABcR"
        "AAMBAAAAAAAAAAAAAAAAAAAEBRH/2gAIAQMBAT8Bnu6f/8QAGREAAQUAAAAAAAAAAAAAAAAAAAMEERRh/9oACAECAQE/AVXV"
        "XZP/xAAUEAEAAAAAAAAAAAAAAAAAAAAg/9oACAEBAAY/Ah//xAAVEAEBAAAAAAAAAAAAAAAAAAAAYf/aAAgBAQABPyGSSST/"
        "2gAMAwEAAgADAAAAED//xAAVEQEBAAAAAAAAAAAAAAAAAAAhAP/aAAgBAwEBPxAbf//EABgRAAIDAAAAAAAAAAAAAAAAABFR"
        "AJGh/9oACAECAQE/EH8ALc//xAAVEAEBAAAAAAAAAAAAAAAAAAAAMf/aAAgBAQABPxCBAizf/9k=");
}

// The JPEG with its frame header claiming another size and its last scan repeated `extra` more
// times. Each scan is a pass over all blocks of the claimed size, however few bytes it has: a
// 4096 x 4096 picture with a thousand scans fits in a few kilobytes and takes minutes to decode.
inline QByteArray withScansRepeated(QByteArray jpeg, int extra, QSize claimed)
{
    const qsizetype frame = jpeg.indexOf(QByteArrayView("\xFF\xC2", 2));
    qToBigEndian<quint16>(quint16(claimed.height()), jpeg.data() + frame + 5);
    qToBigEndian<quint16>(quint16(claimed.width()), jpeg.data() + frame + 7);
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArrayView("\xFF\xD9", 2));
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(extra) + jpeg.mid(end);
}

// The JPEG with another one in an APP1 segment, as a camera stores its thumbnail: the
// thumbnail's markers are data there, not the picture's own.
inline QByteArray withThumbnail(const QByteArray &jpeg, const QByteArray &thumbnail)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + thumbnail;
    QByteArray segment("\xFF\xE1\0\0", 4);
    qToBigEndian<quint16>(quint16(payload.size() + 2), segment.data() + 2);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

} // namespace PictureFixtures
