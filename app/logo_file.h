#pragma once

#include <QIODevice>
#include <QPixmap>
#include <QString>

#include "app/lanczos.h"

namespace app {

inline constexpr const char* kLogoFileName = "brindle_clicker_logo.png";

// Where the program's data files are: the installed share folder when the program runs from
// an installation that has one, else the folder of the executable (symbolic links resolved).
QString data_folder();

// The largest logo side that is read. The logo is drawn at 48 pixels; a larger side than this
// is a broken or hostile file, refused from its header before any pixel memory is taken.
inline constexpr int kMaxLogoSide = 4096;

// The image at `path` as 8-bit RGBA whatever its stored colour type; empty when it cannot be
// read or decoded, or when its header gives a side above kMaxLogoSide.
RgbaImage decode_rgba(const QString& path);
RgbaImage decode_rgba(QIODevice& device);

QPixmap to_pixmap(const RgbaImage& image);

// `source` resampled with our Lanczos filter to a square of `side` logical pixels at the
// device pixel ratio `ratio`: side × ratio device pixels (rounded), tagged with that ratio, so
// that it is drawn pixel for pixel at any scale factor. Empty for an empty source or side.
QPixmap logo_pixmap(const RgbaImage& source, int side, double ratio);

}  // namespace app
