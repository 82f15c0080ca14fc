#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// Pictures come from the station's web server, so they are treated as hostile: only PNG, JPEG,
// GIF and WebP are decoded (never SVG or the other formats Qt's plugins read), the size is read
// from the header and checked before any pixel is decoded, Qt may allocate at most
// allocationLimitMiB for one picture, a JPEG may have at most maxJpegScans scans, and a PNG's
// image data may inflate to no more than its header needs. Decoding a large picture takes a
// while: callers run it off the event loop, never on it.
namespace PictureDecoder {
inline constexpr int maxExtent = 4096;
inline constexpr int allocationLimitMiB = 64;
// Real photos have 1 (baseline), 10 (progressive colour) or 18 (progressive CMYK) scans; each
// scan of a 4096 x 4096 picture costs a pass over all of its blocks.
inline constexpr int maxJpegScans = 32;

// Asked between the pieces of the work: false once nobody wants the picture any more.
using StillWanted = std::function<bool()>;

// The picture, or nothing when it is not one of the formats, too large, or broken, or when
// stillWanted turned false; then `refusal`, when given, says why.
std::optional<QImage> decode(const QByteArray &bytes, QString *refusal = nullptr, const StillWanted &stillWanted = {});

// The picture scaled down (never up) to fit within bounds, keeping its aspect ratio.
QImage fittedInto(const QImage &image, QSize bounds);

// Our own PNG of the picture, at most 256 x 256, for a notification server to show: it never
// sees the bytes the station sent.
QByteArray toastPng(const QImage &image);
} // namespace PictureDecoder
