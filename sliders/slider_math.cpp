#include "sliders/slider_math.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sliders {
namespace {

double clamp01(double value) {
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

int truncated(double value) {
    return static_cast<int>(std::trunc(value));
}

}  // namespace

double pointer_angle(int size, int x, int y) {
    const double c = size / 2.0;
    // Screen y grows downward, so the upward offset is c - y. atan2(+0, negative) is +pi, which
    // puts the exact left horizontal at 180 rather than -180.
    return std::atan2(c - y, x - c) * 180.0 / std::numbers::pi;
}

double opacity_fraction(double angle) {
    if (angle < 180.0)
        angle += 360.0;
    // Now 180..540: the slider's lower end, -32, sits at 328, so the seam where the value jumps
    // from 1 to 0 lies at the left horizontal, as far from the slider as it can be.
    return clamp01((angle - (360.0 + kOpacityStart)) / kSpan);
}

double opacity_for_angle(double angle) {
    return std::max(kOpacityFloor, opacity_fraction(angle));
}

double hue_for_angle(double angle) {
    if (angle < 0.0)
        angle += 360.0;
    return clamp01((angle - kHueStart) / kSpan);
}

std::string opacity_label(double fraction) {
    const double percent = clamp01(fraction) * 100.0;
    double whole = std::floor(percent);
    const double rest = percent - whole;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return std::to_string(static_cast<int>(whole)) + "%";
}

Layout layout_for(int size) {
    const double f = size / 300.0;
    Layout layout{};
    layout.centre = size / 2.0;
    layout.radius = 123.0 * f;
    layout.label_radius = 106.0 * f;
    layout.track_width = std::max(6, truncated(8.0 * f));
    layout.knob_radius = std::max(4.0, 5.0 * f);
    layout.hitbox_width = std::max(20, truncated(28.0 * f));
    layout.label_points = std::max(5, truncated(6.0 * f));
    return layout;
}

}  // namespace sliders
