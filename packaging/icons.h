#pragma once
// Icons for the desktop and for the Windows executable, made from the logo at build time with
// our own Lanczos resampler, so every size is as sharp as the face's logo.

#include <QByteArray>
#include <QString>

#include <span>
#include <string>
#include <vector>

#include "app/lanczos.h"

namespace packaging {

// The hicolor theme's usual application sizes; 256 is also the largest an .ico entry can be.
inline constexpr int kHicolorSizes[] = {16, 24, 32, 48, 64, 128, 256};
// Sizes Windows picks from for the taskbar, title bar, Explorer and Alt+Tab.
inline constexpr int kIcoSizes[] = {16, 24, 32, 48, 64, 256};

struct PngImage {
    int width = 0;
    int height = 0;
    QByteArray data;
};

// The image encoded as PNG; data is empty when the image is empty.
PngImage encode_png(const app::RgbaImage& image);

// An .ico file whose entries are the given PNGs (the form Windows reads since Vista). Throws
// std::invalid_argument for no entries, an empty entry, or a side outside 1..256: the
// directory stores a side in one byte, 0 meaning 256.
QByteArray make_ico(std::span<const PngImage> entries);

// Writes <out_dir>/<size>x<size>/apps/<name>.png for every hicolor size and, when ico_path is
// not empty, the .ico. Returns an error text, empty on success.
std::string write_icons(const QString& logo_path, const QString& out_dir, const QString& name,
                        const QString& ico_path);

}  // namespace packaging
