/*
 * Turns a hue into colour text: the hue picks one of six sectors, and the position within it sets
 * the one channel that varies there.
 */
#include "app/palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace app {
namespace {

int channel(double fraction) {
    // Truncation, not rounding; the clamp guards against f reaching 1 through rounding.
    return std::clamp(static_cast<int>(fraction * 255.0), 0, 255);
}

}  // namespace

std::string hue_to_hex(double hue) {
    // Tested before the clamp, which would pass NaN on to an integer conversion with no defined
    // result.
    if (std::isnan(hue))
        hue = 0.0;
    hue = std::clamp(hue, 0.0, 1.0);

    const double scaled = hue * 6.0;
    const int i = static_cast<int>(scaled);  // truncated toward zero; 6 at hue 1
    // Hue 0.25 scales to 1.5: sector 1, f 0.5, giving {0.5, 1, 0} and "#7fff00".
    const double f = scaled - i;
    std::array<double, 3> rgb{};
    // The modulo folds hue 1 (i 6, f 0) back into sector 0.
    switch (i % 6) {
        case 0:
            rgb = {1, f, 0};
            break;
        case 1:
            rgb = {1 - f, 1, 0};
            break;
        case 2:
            rgb = {0, 1, f};
            break;
        case 3:
            rgb = {0, 1 - f, 1};
            break;
        case 4:
            rgb = {f, 0, 1};
            break;
        default:
            rgb = {1, 0, 1 - f};
            break;
    }

    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out = "#";
    for (const double value : rgb) {
        const int c = channel(value);
        // High digit first; small values keep their leading zero.
        out += kHex[static_cast<std::size_t>(c >> 4)];
        out += kHex[static_cast<std::size_t>(c & 0xF)];
    }
    return out;
}

}  // namespace app
