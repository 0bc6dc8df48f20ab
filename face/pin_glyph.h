#pragma once
// The pinned and unpinned pin glyphs come from an icon font that exists only on Windows.
// Where no installed font has them the canvas draws these vector pins instead, at the size and
// in the colour of the text they stand for.

#include "toolkit/canvas.h"

namespace face {

void register_pin_painters(toolkit::Canvas& canvas);

}  // namespace face
