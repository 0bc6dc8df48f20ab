// The logo path: any bytes give a sound RGBA image or nothing. The fuzzer's -rss_limit_mb and
// -malloc_limit_mb turn an allocation of what an absurd header claims into a failure.

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "app/logo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const app::RgbaImage image = app::decode_rgba(buffer);
    if (image.width == 0 && image.height == 0 && image.pixels.empty())
        return 0;
    if (image.width <= 0 || image.height <= 0 || image.width > app::kMaxLogoSide ||
        image.height > app::kMaxLogoSide ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4) {
        std::abort();
    }
    return 0;
}
