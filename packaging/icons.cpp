/*
 * Turns one logo into a set of PNG files and, on request, a single .ico. The logo is decoded once
 * into packed RGBA pixels, and each size is resampled directly from those, so no size inherits the
 * losses of another. Each result passes through encode_png() and is then written as its own file
 * or gathered for make_ico(). File and decoding failures come back as text, and the first one ends
 * the run with the files already written left in place.
 */
#include "packaging/icons.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdint>
#include <stdexcept>

namespace packaging {
namespace {

// Low byte first, whatever the host's byte order: 0x1234 becomes 34 12. Bits above the sixteenth
// are dropped.
void put_u16(QByteArray& out, std::uint32_t value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Low half first, to stay little-endian: 0x00012345 becomes 45 23 01 00.
void put_u32(QByteArray& out, std::uint32_t value) {
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

// Converting first fixes the byte order in memory as R, G, B, A. Rows are then copied without
// gaps, the layout that encode_png() assumes with its stride of width * 4.
app::RgbaImage to_rgba(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    app::RgbaImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.reserve(std::size_t(out.width) * std::size_t(out.height) * 4);
    for (int y = 0; y < out.height; ++y) {
        const auto* row = image.constScanLine(y);
        out.pixels.insert(out.pixels.end(), row, row + std::size_t(out.width) * 4);
    }
    return out;
}

// True only if every byte was accepted and flushed; flushing here brings out a write error that
// closing the file would hide. The target directory must already exist.
bool write_file(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size() && file.flush();
}

}  // namespace

PngImage encode_png(const app::RgbaImage& image) {
    PngImage out;
    if (image.width <= 0 || image.height <= 0)
        return out;
    // This constructor wraps the pixels without copying them, so the buffer must outlive the image
    // and hold width * height * 4 bytes.
    const QImage wrapped(image.pixels.data(), image.width, image.height, image.width * 4,
                         QImage::Format_RGBA8888);
    QBuffer buffer(&out.data);
    buffer.open(QIODevice::WriteOnly);
    if (!wrapped.save(&buffer, "PNG"))
        return {};
    out.width = image.width;
    out.height = image.height;
    return out;
}

QByteArray make_ico(std::span<const PngImage> entries) {
    if (entries.empty())
        throw std::invalid_argument("an .ico needs at least one image");
    // All entries are checked before any byte is produced.
    for (const auto& entry : entries) {
        if (entry.data.isEmpty())
            throw std::invalid_argument("empty image in .ico");
        if (entry.width < 1 || entry.width > 256 || entry.height < 1 || entry.height > 256)
            throw std::invalid_argument("an .ico image side must be 1 to 256");
    }
    constexpr std::uint32_t kHeader = 6;
    constexpr std::uint32_t kDirEntry = 16;
    QByteArray out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // type: icon
    put_u16(out, std::uint32_t(entries.size()));
    // Image data starts after the header and the whole directory. With two entries that is 6 + 2 *
    // 16 = 38; if the first image takes 100 bytes, the second starts at 138.
    auto offset = std::uint32_t(kHeader + kDirEntry * entries.size());
    for (const auto& entry : entries) {
        out.append(char(entry.width == 256 ? 0 : entry.width));
        out.append(char(entry.height == 256 ? 0 : entry.height));
        out.append(char(0));  // no palette
        out.append(char(0));  // reserved
        put_u16(out, 1);      // colour planes
        put_u16(out, 32);     // bits per pixel
        put_u32(out, std::uint32_t(entry.data.size()));
        put_u32(out, offset);
        offset += std::uint32_t(entry.data.size());
    }
    // Must follow the directory's order, since the offsets were summed in it.
    for (const auto& entry : entries)
        out.append(entry.data);
    return out;
}

std::string write_icons(const QString& logo_path, const QString& out_dir, const QString& name,
                        const QString& ico_path) {
    const QImage logo(logo_path);
    if (logo.isNull())
        return "cannot read the logo " + logo_path.toStdString();
    const app::RgbaImage source = to_rgba(logo);
    for (const int size : kHicolorSizes) {
        // Both %2 markers take the size, so 48 gives a directory ending in 48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out_dir).arg(size);
        const PngImage png = encode_png(app::lanczos_resize(source, size, size));
        if (!QDir().mkpath(dir) || png.data.isEmpty() ||
            !write_file(QDir(dir).filePath(name + ".png"), png.data))
            return "cannot write the icon in " + dir.toStdString();
    }
    // The images are encoded afresh because the two size lists differ: 128 is missing from the
    // .ico.
    if (!ico_path.isEmpty()) {
        std::vector<PngImage> entries;
        for (const int size : kIcoSizes)
            entries.push_back(encode_png(app::lanczos_resize(source, size, size)));
        if (!write_file(ico_path, make_ico(entries)))
            return "cannot write " + ico_path.toStdString();
    }
    return {};
}

}  // namespace packaging
