// Pointer direction to slider values, the sliders' sizes and the opacity label.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/palette.h"
#include "sliders/slider_math.h"

namespace {

using sliders::hue_for_angle;
using sliders::opacity_for_angle;
using sliders::pointer_angle;

struct PointerCase {
    const char* where;
    int size, x, y;
    double angle;
    double opacity;
    double hue;
    const char* accent;
};

// Design size, centre (150, 150), unless the row says otherwise.
TEST(SliderMath, PointerPositionsGiveAngleOpacityAndHue) {
    const PointerCase cases[] = {
        {"exactly at the centre", 300, 150, 150, 0.0, 0.5, 0.0, "#ff0000"},
        {"right, level with the centre", 300, 280, 150, 0.0, 0.5, 0.0, "#ff0000"},
        {"straight above", 300, 150, 20, 90.0, 1.0, 0.0, "#ff0000"},
        {"straight below", 300, 150, 280, -90.0, 0.35, 1.0, "#ff0000"},
        {"left, level with the centre", 300, 27, 150, 180.0, 0.35, 0.5, "#00ffff"},
        {"left, one pixel higher", 300, 27, 149, 180.0 - 0.465809, 1.0, 0.492722, nullptr},
        {"left, one pixel lower", 300, 27, 151, -180.0 + 0.465809, 0.35, 0.507278, nullptr},
        {"right, one pixel higher", 300, 273, 149, 0.465809, 0.507278, 0.0, "#ff0000"},
        {"right, one pixel lower", 300, 273, 151, -0.465809, 0.492722, 1.0, "#ff0000"},
        {"just past the opacity track's upper end", 300, 254, 85, 32.005383, 1.0, 0.0, nullptr},
        {"far past the opacity track's lower end", 300, 200, 290, -70.34, 0.35, 1.0, nullptr},
        {"outside the window, below right", 300, 900, 600, -30.963757, 0.35, 1.0, nullptr},
        {"smallest side, at the centre", 200, 100, 100, 0.0, 0.5, 0.0, nullptr},
        // An odd side puts the centre between pixels: no pointer is exactly level with it.
        {"odd side, nearest the left horizontal", 301, 0, 150, 180.0 - 0.190351, 1.0, 0.497026,
         nullptr},
    };
    for (const PointerCase& row : cases) {
        SCOPED_TRACE(row.where);
        const double angle = pointer_angle(row.size, row.x, row.y);
        EXPECT_NEAR(angle, row.angle, 1e-2);
        EXPECT_GT(angle, -180.0);
        EXPECT_LE(angle, 180.0);
        EXPECT_NEAR(opacity_for_angle(angle), row.opacity, 1e-5);
        EXPECT_NEAR(hue_for_angle(angle), row.hue, 1e-5);
        if (row.accent != nullptr) {
            EXPECT_EQ(app::hue_to_hex(hue_for_angle(angle)), row.accent);
        }
    }
    // The exact values the ends and the seams rest on.
    EXPECT_EQ(pointer_angle(300, 27, 150), 180.0);
    EXPECT_EQ(pointer_angle(300, 150, 150), 0.0);
    EXPECT_EQ(opacity_for_angle(180.0), 0.35);
    EXPECT_EQ(hue_for_angle(180.0), 0.5);
}

TEST(SliderMath, AnglesAlongAndAroundTheSliders) {
    struct Row {
        double angle, fraction, opacity, hue;
        const char* accent = nullptr;
    };
    // clang-format off
    const Row rows[] = {
        {-32.0,    0.0,    0.35,  1.0},  // opacity lower end
        {32.0,     1.0,    1.0,   0.0},  // opacity upper end
        {0.0,      0.5,    0.5,   0.0},
        {-9.6,     0.35,   0.35,  1.0},  // where the floor takes over
        {-20.0,    0.1875, 0.35,  1.0},
        {8.0,      0.625,  0.625, 0.0},
        {179.999,  1.0,    1.0,   0.499984},
        {-179.999, 0.0,    0.35,  0.500016},
        {148.0,    1.0,    1.0,   0.0},  // hue upper end
        {164.0,    1.0,    1.0,   0.25, "#7fff00"},  // 127.5 is truncated
        {-148.0,   0.0,    0.35,  1.0},  // hue lower end (212)
        {100.0,    1.0,    1.0,   0.0},
        {-100.0,   0.0,    0.35,  1.0},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.angle);
        EXPECT_NEAR(sliders::opacity_fraction(row.angle), row.fraction, 1e-5);
        EXPECT_NEAR(opacity_for_angle(row.angle), row.opacity, 1e-5);
        EXPECT_NEAR(hue_for_angle(row.angle), row.hue, 1e-5);
        if (row.accent != nullptr) {
            EXPECT_EQ(app::hue_to_hex(hue_for_angle(row.angle)), row.accent);
        }
    }
}

TEST(SliderMath, EveryPointerMapsToAValidValue) {
    for (int y = -400; y <= 700; y += 7) {
        for (int x = -400; x <= 700; x += 7) {
            const double angle = pointer_angle(300, x, y);
            const double o = opacity_for_angle(angle);
            const double h = hue_for_angle(angle);
            ASSERT_TRUE(o >= 0.35 && o <= 1.0) << x << "," << y;
            ASSERT_TRUE(h >= 0.0 && h <= 1.0) << x << "," << y;
        }
    }
}

TEST(SliderMath, OpacityLabelRoundsHalvesToEven) {
    const std::pair<double, const char*> rows[] = {
        {0.625, "62%"}, {0.375, "38%"}, {0.005, "0%"},  {0.015, "2%"},   {0.35, "35%"},
        {1.0, "100%"},  {0.0, "0%"},    {0.994, "99%"}, {0.996, "100%"}, {0.5, "50%"},
        {1.5, "100%"},  {-0.2, "0%"},   {NAN, "0%"},
    };
    for (const auto& [fraction, text] : rows) {
        EXPECT_EQ(sliders::opacity_label(fraction), text) << fraction;
    }
}

TEST(SliderMath, LayoutSizesAtTheLimitsAndBetween) {
    struct Row {
        int size;
        double radius, label_radius;
        int width;
        double knob;
        int hitbox, points;
        double box_low, box_high;
    };
    const Row rows[] = {
        {200, 82, 70.6667, 6, 4, 20, 5, 18, 182},
        {300, 123, 106, 8, 5, 28, 6, 27, 273},
        {800, 328, 282.6667, 21, 13.3333, 74, 16, 72, 728},
        // The knob radius alone is not truncated.
        {250, 102.5, 88.3333, 6, 4.1667, 23, 5, 22.5, 227.5},
        {301, 123.41, 106.3533, 8, 5.0167, 28, 6, 27.09, 273.91},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const sliders::Layout l = sliders::layout_for(row.size);
        EXPECT_NEAR(l.radius, row.radius, 1e-3);
        EXPECT_NEAR(l.label_radius, row.label_radius, 1e-3);
        EXPECT_EQ(l.track_width, row.width);
        EXPECT_NEAR(l.knob_radius, row.knob, 1e-3);
        EXPECT_EQ(l.hitbox_width, row.hitbox);
        EXPECT_EQ(l.label_points, row.points);
        EXPECT_NEAR(l.centre - l.radius, row.box_low, 1e-3);
        EXPECT_NEAR(l.centre + l.radius, row.box_high, 1e-3);
        // The hitbox band covers the inner part of the ring but stays inside its outer edge.
        const double f = row.size / 300.0;
        EXPECT_GT(l.radius + l.hitbox_width / 2.0, 136 * f - 1e-9);
        EXPECT_LE(l.radius + l.hitbox_width / 2.0, 140 * f);
    }
}

}  // namespace
