// Picture bytes from the station. Run with a memory limit (scripts/fuzz passes -rss_limit_mb):
// the decoder must refuse anything that would need more than its allocation limit.
#include "station/picturedecoder.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The JPEG and GIF readers are plugins, found through the application object.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const std::optional<QImage> image = PictureDecoder::decode(bytes)) {
        if (image->width() > PictureDecoder::maxExtent || image->height() > PictureDecoder::maxExtent) {
            std::abort();
        }
        PictureDecoder::toastPng(*image);
    }
    return 0;
}
