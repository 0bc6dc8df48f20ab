#pragma once
// Image resampling for the logo. Qt offers only bilinear smoothing, which blurs a small logo.

#include <cstdint>
#include <vector>

namespace app {

// 8-bit RGBA, straight (not premultiplied) alpha, rows top to bottom, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4

    friend bool operator==(const RgbaImage&, const RgbaImage&) = default;
};

// Resizes with a separable Lanczos-3 filter (support scaled up when shrinking), weighting
// colour by alpha (premultiplied) so transparent pixels do not bleed their colour into edges.
// The aspect ratio is not kept. Width or height below 1, or an empty source, gives an empty
// image.
RgbaImage lanczos_resize(const RgbaImage& source, int width, int height);

}  // namespace app
