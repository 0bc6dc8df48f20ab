#include "app/logo_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <cmath>

namespace app {

QString data_folder() {
    // applicationDirPath() is the folder of the executable with symbolic links resolved.
    const QString exe_dir = QCoreApplication::applicationDirPath();
    const QString installed = QDir(exe_dir).filePath("../share/velmora-clicks");
    if (QFileInfo::exists(QDir(installed).filePath(kLogoFileName))) {
        return QDir(installed).canonicalPath();
    }
    return exe_dir;
}

RgbaImage decode_rgba(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decode_rgba(file);
}

RgbaImage decode_rgba(QIODevice& device) {
    // Named as PNG, the logo is read by Qt's built-in decoder; a reader left to guess would
    // first load every image-format plugin (and libjpeg) to ask each one. Another format still
    // reads: the reader falls back to looking at the content.
    QImageReader reader(&device, "png");
    // The header's size comes first: a PNG that claims 100000 x 100000 is refused here, before
    // the decoder asks for tens of gigabytes. The allocation limit (in MiB, process-wide; the
    // logo is the only image this program reads) backs this up for a file whose header says
    // nothing; it lies a little above the 64 MiB of a 4096 x 4096 RGBA image.
    QImageReader::setAllocationLimit(80);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() <= 0 || size.height() <= 0 || size.width() > kMaxLogoSide ||
                           size.height() > kMaxLogoSide)) {
        return {};
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() > kMaxLogoSide || image.height() > kMaxLogoSide)
        return {};
    image = image.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        const uchar* row = image.constScanLine(y);
        std::copy(row, row + out.width * 4, out.pixels.begin() + std::size_t(y) * out.width * 4);
    }
    return out;
}

QPixmap to_pixmap(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0)
        return {};
    QImage wrapped(image.pixels.data(), image.width, image.height, image.width * 4,
                   QImage::Format_RGBA8888);
    return QPixmap::fromImage(wrapped.copy());
}

QPixmap logo_pixmap(const RgbaImage& source, int side, double ratio) {
    if (!(ratio > 0.0) || !std::isfinite(ratio))
        ratio = 1.0;
    const int device_side = static_cast<int>(std::lround(side * ratio));
    QPixmap pixmap = to_pixmap(lanczos_resize(source, device_side, device_side));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace app
