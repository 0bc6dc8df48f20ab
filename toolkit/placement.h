#pragma once

#include <QPointF>
#include <QWidget>

namespace toolkit {

// Keeps `widget` at its natural size with its centre at `centre` (parent coordinates), also
// after its size hint changes. A fractional centre is rounded to the nearest whole pixel
// (halves away from zero) and the top-left corner is that pixel less half the size, rounded
// down. Calling it again moves the centre.
void place_centered(QWidget* widget, QPointF centre);

// Carries out pending geometry work now: layouts settle and placed widgets take their places.
// Unlike processing all pending events, it runs no posted task (post_to_ui), timer or input.
void settle_layout();

}  // namespace toolkit
