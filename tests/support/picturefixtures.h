#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QtEndian>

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
