#pragma once
// The face's fonts. The design names Windows families; where one is not installed the nearest
// installed family takes its place, chosen so that character widths stay close to the
// original's (the face sizes labels and entries in characters).

#include <QFont>
#include <QString>

#include "app/font_style.h"
#include "window/face_scale.h"

namespace app {

// A font of `family` at `points`, or of the closest installed substitute.
// "Segoe UI Black" becomes the substitute sans in its heaviest weight.
QFont make_font(const QString& family, double points, app::FontStyle style);

// The family that make_font uses for `family` on this machine.
QString resolved_family(const QString& family);

// The face's `font` on a face `size` pixels wide, as its row in the font table gives it.
QFont face_font(window::FaceFont font, int size);

}  // namespace app
