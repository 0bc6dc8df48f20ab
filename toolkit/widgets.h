#pragma once
// Widgets laid over the canvas: labels and entries sized in characters, frames that hold a row
// or a column, placement by centre, and bindings on widgets.
//
// Mouse events that a Label, Entry or Frame leaves unhandled stop there instead of travelling
// on to the parent widget: a press on a label inside a frame reaches the label's bindings only,
// never the frame's. bind() gives any other widget the same rule.

#include "toolkit/binding.h"
#include "toolkit/entry.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/placement.h"
