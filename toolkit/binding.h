#pragma once

#include <QWidget>

#include "toolkit/canvas.h"

namespace toolkit {

// Press (first button; a double click's second press counts as a press), motion with it held,
// release, enter and leave on a widget. Handlers for the same widget and kind run in the order
// added. x, y are widget-relative. The widget still sees every event (a field still takes the
// focus and places its caret).
void bind(QWidget* widget, EventKind kind, Handler handler);

}  // namespace toolkit
