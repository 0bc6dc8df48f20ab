#include "toolkit/shape.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <cmath>
#include <vector>

namespace toolkit {

QImage render_at(QWidget* widget, qreal ratio) {
    const QSize logical = widget->size();
    QImage image(qRound(logical.width() * ratio), qRound(logical.height() * ratio),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // A top-level window's background is painted whatever the widget's own settings; what the
    // widget leaves unpainted shows that colour on screen too.
    image.fill(widget->palette().color(widget->backgroundRole()));
    // Not clipped to a mask set earlier: the shape is made from the whole drawing, or a window
    // shaped by a mask could never grow back past its last shape.
    widget->render(&image, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    return image;
}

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

QRegion logical_region(const QRegion& device, qreal ratio) {
    if (ratio <= 0)
        return device;
    QRegion logical;
    for (const QRect& rect : device) {
        const int left = static_cast<int>(std::floor(rect.left() / ratio));
        const int top = static_cast<int>(std::floor(rect.top() / ratio));
        const int right = static_cast<int>(std::ceil((rect.right() + 1) / ratio));
        const int bottom = static_cast<int>(std::ceil((rect.bottom() + 1) / ratio));
        logical += QRect(left, top, right - left, bottom - top);
    }
    return logical;
}

platform::NativeWindow native_window(QWidget* window) {
    platform::NativeWindow native;
    native.window = static_cast<std::uintptr_t>(window->winId());
#if QT_CONFIG(xcb)
    if (auto* x11 =
            qApp == nullptr ? nullptr : qApp->nativeInterface<QNativeInterface::QX11Application>())
        native.display = x11->display();
#endif
    return native;
}

void* x11_connection() {
#if QT_CONFIG(xcb)
    if (auto* x11 =
            qApp == nullptr ? nullptr : qApp->nativeInterface<QNativeInterface::QX11Application>())
        return x11->connection();
#endif
    return nullptr;
}

void apply_key_shape(QWidget* window, const QColor& key) {
    if (window == nullptr)
        return;
    const qreal ratio = window->devicePixelRatioF();
    const QRegion device = opaque_region(render_at(window, ratio), key);
    std::vector<platform::ShapeRect> rects;
    rects.reserve(static_cast<std::size_t>(device.rectCount()));
    for (const QRect& rect : device)
        rects.push_back({rect.x(), rect.y(), rect.width(), rect.height()});
    // The native shape is never combined with a toolkit mask: setting either replaces the
    // other's, so a window keeps to one of the two.
    if (platform::set_window_shape(native_window(window), rects))
        return;
    window->setMask(logical_region(device, ratio));
}

}  // namespace toolkit
