// What the canvas draws: stacking, hidden items, empty arcs, and glyphs painted for fonts that
// lack them.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "toolkit/canvas.h"

namespace {

using toolkit::Canvas;
using toolkit::ItemId;

// One step away from black, so a black or transparent pixel is not mistaken for background.
const QColor kBackground("#000001");

// QWidget::render paints without the widget being on screen. The image starts out transparent, so
// a pixel that the canvas fails to cover differs from the background.
QImage render(Canvas& canvas) {
    QImage image(canvas.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    canvas.render(&image);
    return image;
}

// The comparison is exact, so the partly covered pixels along a smoothed edge count too.
int pixels_not(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) != colour ? 1 : 0;
        }
    }
    return n;
}

class CanvasPaint : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(300, 300);
        canvas.set_background(kBackground);
    }
    Canvas canvas;
};

TEST_F(CanvasPaint, LaterItemsOnTopAndHiddenItemsNotDrawn) {
    canvas.create_oval(QRectF(10, 10, 280, 280), QColor("#ff4d00"));
    const ItemId inner = canvas.create_oval(QRectF(14, 14, 272, 272), QColor("#10151a"));
    QImage image = render(canvas);
    EXPECT_EQ(image.pixelColor(150, 150), QColor("#10151a"));
    // The outer disc starts at y = 10 and the inner one at 14, so row 12 belongs to the ring.
    EXPECT_EQ(image.pixelColor(150, 12), QColor("#ff4d00")) << "the 4-pixel ring shows";
    EXPECT_EQ(image.pixelColor(3, 3), kBackground);

    canvas.set_hidden(inner, true);
    image = render(canvas);
    EXPECT_EQ(image.pixelColor(150, 150), QColor("#ff4d00"));
}

TEST_F(CanvasPaint, ArcStrokeFollowsItsSweepAndExtentZeroDrawsNothing) {
    const ItemId arc = canvas.create_arc(QRectF(27, 27, 246, 246), -32, 0, QColor("white"), 8);
    // Not a single pixel may differ: a wide pen could otherwise leave a dot from its caps even on
    // an arc of no length.
    EXPECT_EQ(pixels_not(render(canvas), kBackground), 0);

    canvas.set_arc(arc, -32, 64);
    const QImage image = render(canvas);
    const auto at = [&image](double radius, double angle) {
        const double a = angle * std::numbers::pi / 180.0;
        // Rounded to the nearest pixel, which stays well within the stroke of 8 at radius 123.
        return image.pixelColor(static_cast<int>(std::lround(150 + radius * std::cos(a))),
                                static_cast<int>(std::lround(150 - radius * std::sin(a))));
    };
    EXPECT_EQ(at(123, 0), QColor("white"));
    EXPECT_EQ(at(123, 25), QColor("white")) << "counter-clockwise: above three o'clock";
    EXPECT_EQ(at(123, -25), QColor("white"));
    EXPECT_EQ(at(123, 45), kBackground);
    EXPECT_EQ(at(123, 180), kBackground);
    EXPECT_EQ(at(110, 0), kBackground);
}

TEST_F(CanvasPaint, DashedOutlineLeavesGaps) {
    const ItemId ring = canvas.create_oval(QRectF(20, 20, 260, 260), QColor(), QColor("white"), 2);
    const int solid = pixels_not(render(canvas), kBackground);
    canvas.set_dash(ring, {6, 6});
    const int dashed = pixels_not(render(canvas), kBackground);
    EXPECT_GT(solid, 0);
    // Dashes and gaps of equal length leave about half of the outline. The bounds of a quarter and
    // three quarters leave room for caps and smoothed ends.
    EXPECT_LT(dashed, solid * 3 / 4);
    EXPECT_GT(dashed, solid / 4);
}

TEST_F(CanvasPaint, GlyphPainterOnlyWhenTheFontLacksTheGlyph) {
    QFont font("DejaVu Sans");
    font.setPointSize(12);
    int calls = 0;
    QRectF painted_box;
    QColor painted_colour;
    // U+E718 is in the private use area, where a font has a glyph only if its makers chose to add
    // one.
    canvas.set_glyph_painter(0xE718, [&](QPainter& p, const QRectF& box, const QColor& colour) {
        ++calls;
        painted_box = box;
        painted_colour = colour;
        p.fillRect(box, colour);
    });
    // Shares the counter with the painter above, so a call for a letter that the font does have
    // would raise it past 1.
    canvas.set_glyph_painter('A', [&](QPainter&, const QRectF&, const QColor&) { ++calls; });

    const char32_t pin = 0xE718;
    const ItemId glyph =
        canvas.create_text(QPointF(110, 245), QString::fromUcs4(&pin, 1), font, QColor("red"));
    const ItemId letter = canvas.create_text(QPointF(200, 100), "A", font, QColor("red"));
    // The missing glyph is only part of this text, so it must go through normal text drawing.
    const ItemId word = canvas.create_text(QPointF(200, 150), QString::fromUcs4(&pin, 1) + "x",
                                           font, QColor("red"));
    const QImage image = render(canvas);

    ASSERT_EQ(calls, 1) << "only the lone missing glyph is painted by hand";
    // Points become pixels at 72 to the inch: 12 points at 96 dpi give a square of 16 pixels.
    const double em = font.pointSizeF() * canvas.logicalDpiY() / 72.0;
    EXPECT_DOUBLE_EQ(painted_box.width(), em);
    EXPECT_DOUBLE_EQ(painted_box.height(), em);
    EXPECT_DOUBLE_EQ(painted_box.center().x(), 110.0);
    EXPECT_DOUBLE_EQ(painted_box.center().y(), 245.0);
    EXPECT_EQ(painted_colour, QColor("red"));
    EXPECT_EQ(canvas.bbox(glyph), painted_box) << "hit on the painted square";
    EXPECT_EQ(canvas.item_at(QPointF(110, 245)), glyph);
    EXPECT_EQ(image.pixelColor(110, 245), QColor("red"));
    EXPECT_NE(canvas.bbox(letter).width(), em) << "a present glyph keeps its text box";
    EXPECT_NE(canvas.bbox(word), QRectF());

    // The fill colour reaches the painter as set later.
    canvas.set_fill(glyph, QColor("white"));
    // The image is not needed here; rendering makes the painter run again and record the colour.
    render(canvas);
    EXPECT_EQ(painted_colour, QColor("white"));

    // Another text in the same font: the painter follows the text.
    canvas.set_text(glyph, "B");
    // The counter is reset after the text change but before rendering, so it covers just this
    // pass.
    calls = 0;
    render(canvas);
    EXPECT_EQ(calls, 0);
}

}  // namespace
