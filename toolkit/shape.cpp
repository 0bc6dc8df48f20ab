#include "toolkit/shape.h"

#include <QWidget>

namespace toolkit {

QRegion opaque_region(const QImage& image, const QColor& key) {
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb colour = key.rgb() & RGB_MASK;
    QRegion region;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int x = 0;
        while (x < pixels.width()) {
            while (x < pixels.width() && (row[x] & RGB_MASK) == colour)
                ++x;
            const int start = x;
            while (x < pixels.width() && (row[x] & RGB_MASK) != colour)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void apply_key_shape(QWidget* window, const QColor& key) {
    if (window == nullptr)
        return;
    window->setMask(opaque_region(window->grab().toImage(), key));
}

}  // namespace toolkit
