#pragma once
// The arc sliders' arithmetic, free of any display: where the pointer points, what value that
// direction means for each slider, the sizes of the sliders for a side, and the opacity label.
// Angles are degrees, counter-clockwise from three o'clock as seen on screen (y grows down).

#include <string>

namespace sliders {

// Both sliders span this many degrees; the opacity slider from -32 to +32, the hue slider from
// 148 (hue 0) to 212 (hue 1).
inline constexpr double kSpan = 64.0;
inline constexpr double kOpacityStart = -32.0;
inline constexpr double kHueStart = 148.0;
// The window never gets more transparent than this, so it cannot be lost from view.
inline constexpr double kOpacityFloor = 0.35;

// Direction of the canvas point (x, y) from the centre of a `size`-pixel widget, in
// (-180, 180]. Exactly at the centre it is 0; exactly level with it on the left, 180.
double pointer_angle(int size, int x, int y);

// The opacity slider's position for a pointer direction, 0..1. The whole upper half reads as
// the top of the slider and the lower half (the left horizontal included) as its bottom.
double opacity_fraction(double angle);
// The window's opacity for a pointer direction: the fraction with the floor applied.
double opacity_for_angle(double angle);

// The hue for a pointer direction, 0..1: 0 above the right horizontal through the top of the
// hue slider, 1 below it through the slider's bottom.
double hue_for_angle(double angle);

// The text beside the opacity knob: `fraction` (clamped to 0..1, NaN as 0) as a whole percent,
// rounded to nearest with ties to even, e.g. 0.625 -> "62%", 0.375 -> "38%".
std::string opacity_label(double fraction);

// Sizes of both sliders for a widget `size` pixels wide.
struct Layout {
    double centre;        // size / 2
    double radius;        // of both tracks' centre lines
    double label_radius;  // of the opacity value label
    int track_width;      // tracks and fills of both sliders
    double knob_radius;   // both knobs; not truncated
    int hitbox_width;
    int label_points;  // the value label's font size
};
Layout layout_for(int size);

}  // namespace sliders
