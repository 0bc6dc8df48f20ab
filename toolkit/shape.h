#pragma once
// Colour keying on platforms without it: a window's input and output shape made from the
// pixels that are not the key colour.

#include <QColor>
#include <QImage>
#include <QRegion>

class QWidget;

namespace toolkit {

// The pixels of `image` whose colour is not `key`, as runs along each row, in the image's own
// pixel coordinates.
QRegion opaque_region(const QImage& image, const QColor& key);

// Renders `window` and gives it the shape of its pixels that are not `key`: those pixels alone
// are drawn and take pointer input.
void apply_key_shape(QWidget* window, const QColor& key);

}  // namespace toolkit
