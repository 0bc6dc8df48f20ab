#pragma once
// Colour keying on platforms without it: a window's visible and input shape made from the
// pixels that are not the key colour.
//
// The shape is built and applied in device pixels. At a fractional device pixel ratio (1.25,
// 1.5, 1.75) a logical-pixel mask cannot follow the drawn edge: Qt scales each of its rectangles
// to the device and rounds, which leaves seams between rows and a stray line of key colour at
// the edge. So the window is drawn at its device resolution, the opaque device pixels are
// collected, and those go to the window system as they are.

#include <QColor>
#include <QImage>
#include <QRegion>

#include "platform/shell.h"

class QWidget;

namespace toolkit {

// `widget` drawn as the screen shows it at `ratio` device pixels per logical pixel: an image of
// the widget's logical size times the ratio (rounded, as Qt sizes the window), with the
// children, on the window's background colour.
QImage render_at(QWidget* widget, qreal ratio);

// The pixels of `image` whose colour is not `key`, as runs along each row, in the image's own
// pixel coordinates (device pixels for an image from render_at()).
QRegion opaque_region(const QImage& image, const QColor& key);

// The smallest logical-pixel region that covers `device` at `ratio`: exact at whole ratios,
// for a mask that the toolkit scales itself.
QRegion logical_region(const QRegion& device, qreal ratio);

// The toolkit's native window of a top-level widget (created if it does not exist yet).
platform::NativeWindow native_window(QWidget* window);

// The toolkit's own connection to the X server (an xcb_connection_t*); null off X11.
void* x11_connection();

// Draws `window` at its device pixel ratio and gives it the shape of its pixels that are not
// `key`: those pixels alone are drawn and take pointer input. Call again whenever what is
// drawn outside the key colour changes, and when the window's ratio changes.
void apply_key_shape(QWidget* window, const QColor& key);

}  // namespace toolkit
