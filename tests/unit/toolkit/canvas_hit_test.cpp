// Which item the pointer is over: strokes, discs, text and image boxes, stacking and hiding.

#include <gtest/gtest.h>

#include <QFont>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <numbers>

#include "toolkit/canvas.h"

namespace {

using toolkit::Canvas;
using toolkit::ItemId;
using toolkit::kNoItem;

// A point at `radius` and `angle` (degrees counter-clockwise from three o'clock on screen)
// about (150, 150).
QPointF polar(double radius, double angle) {
    // Screen y grows downwards, so the sine is subtracted to make angles run counter-clockwise.
    // For example, radius 123 at 90 degrees gives (150, 27), the top of the arc box.
    const double a = angle * std::numbers::pi / 180.0;
    return {150.0 + radius * std::cos(a), 150.0 - radius * std::sin(a)};
}

const QRectF kArcBox(27, 27, 246, 246);  // radius 123 about (150, 150)
const QColor kRed("#ff0000");

struct HitCase {
    const char* name;
    std::function<void(Canvas&)> build;  // creates items 1, 2, ...
    QPointF point;
    ItemId expected;
};

// Sweeps from -32 to 32 degrees about three o'clock. The stroke of 8 is centred on radius 123 and
// covers 119 to 127, so the point at 127.8 is hit only through the tolerance, while 129 is beyond
// it. At 36 degrees the point is more than 8 pixels past the end.
void opacity_track(Canvas& c) {
    c.create_arc(kArcBox, -32, 64, kRed, 8);
}

// A negative extent runs clockwise, so 32 with -64 covers the same -32 to 32 degrees. A start of
// 330 with 60 ends at 390, which is 30, so 10 is inside and 300 is not. An outline lies half on
// each side of the edge: the knob of radius 5 with an outline of 2 reaches 6, so 5.8 from its
// centre hits and 6.5 misses. Colours passed as QColor() are invalid and mean no fill or no
// outline.
const HitCase kHitCases[] = {
    {"arc on its centre line", opacity_track, polar(123, 0), 1},
    {"arc at the inner edge of its stroke", opacity_track, polar(119.2, 10), 1},
    {"arc within the tolerance beyond its edge", opacity_track, polar(127.8, -10), 1},
    {"arc well inside its circle", opacity_track, polar(110, 0), kNoItem},
    {"arc outside its stroke", opacity_track, polar(129, 0), kNoItem},
    {"arc at the centre of its circle", opacity_track, QPointF(150, 150), kNoItem},
    {"arc just inside its start angle", opacity_track, polar(123, -31), 1},
    {"arc just inside its end angle", opacity_track, polar(123, 31), 1},
    {"arc past its end angle", opacity_track, polar(123, 36), kNoItem},
    {"arc on the opposite side", opacity_track, polar(123, 180), kNoItem},
    {"arc of extent 0", [](Canvas& c) { c.create_arc(kArcBox, 0, 0, kRed, 8); }, polar(123, 0),
     kNoItem},
    {"arc with negative extent, inside", [](Canvas& c) { c.create_arc(kArcBox, 32, -64, kRed, 8); },
     polar(123, -20), 1},
    {"arc with negative extent, outside",
     [](Canvas& c) { c.create_arc(kArcBox, 32, -64, kRed, 8); }, polar(123, 40), kNoItem},
    {"arc wrapping past 0 degrees", [](Canvas& c) { c.create_arc(kArcBox, 330, 60, kRed, 8); },
     polar(123, 10), 1},
    {"arc wrapping past 0 degrees, outside",
     [](Canvas& c) { c.create_arc(kArcBox, 330, 60, kRed, 8); }, polar(123, 300), kNoItem},
    {"hue track on the left", [](Canvas& c) { c.create_arc(kArcBox, 148, 64, kRed, 8); },
     polar(123, 180), 1},
    {"hue track, three o'clock", [](Canvas& c) { c.create_arc(kArcBox, 148, 64, kRed, 8); },
     polar(123, 0), kNoItem},
    {"full circle", [](Canvas& c) { c.create_arc(kArcBox, 90, -360, kRed, 8); }, polar(123, 200),
     1},
    {"oval centre", [](Canvas& c) { c.create_oval(QRectF(10, 10, 280, 280), kRed); },
     QPointF(150, 150), 1},
    {"oval just inside its edge", [](Canvas& c) { c.create_oval(QRectF(10, 10, 280, 280), kRed); },
     polar(139.5, 45), 1},
    {"oval just outside its edge", [](Canvas& c) { c.create_oval(QRectF(10, 10, 280, 280), kRed); },
     polar(140.6, 45), kNoItem},
    {"oval box corner, outside the disc",
     [](Canvas& c) { c.create_oval(QRectF(10, 10, 280, 280), kRed); }, QPointF(12, 12), kNoItem},
    {"knob's outline counts",
     [](Canvas& c) { c.create_oval(QRectF(145, 145, 10, 10), kRed, QColor("white"), 2); },
     QPointF(155.8, 150), 1},
    {"beyond the knob's outline",
     [](Canvas& c) { c.create_oval(QRectF(145, 145, 10, 10), kRed, QColor("white"), 2); },
     QPointF(156.5, 150), kNoItem},
    {"unfilled oval: middle is empty",
     [](Canvas& c) { c.create_oval(QRectF(50, 50, 200, 200), QColor(), kRed, 2); },
     QPointF(150, 150), kNoItem},
    {"unfilled oval: outline is hit",
     [](Canvas& c) { c.create_oval(QRectF(50, 50, 200, 200), QColor(), kRed, 2); },
     QPointF(250, 150), 1},
    {"oval with neither fill nor outline",
     [](Canvas& c) { c.create_oval(QRectF(50, 50, 200, 200), QColor(), QColor()); },
     QPointF(150, 150), kNoItem},
    {"image box",
     [](Canvas& c) {
         // A QPixmap needs the GUI application to exist, so it is made when the case runs and not
         // when the table is initialised. Centred on (150, 48), it covers x from 126 to 174 and y
         // from 24 to 72, so (173, 71) is just inside its corner.
         QPixmap p(48, 48);
         p.fill(Qt::blue);
         c.create_image(QPointF(150, 48), p);
     },
     QPointF(173, 71), 1},
    {"beside the image box",
     [](Canvas& c) {
         // The right edge is at 174, so a point at 175 misses: image boxes get no tolerance as
         // strokes do.
         QPixmap p(48, 48);
         p.fill(Qt::blue);
         c.create_image(QPointF(150, 48), p);
     },
     QPointF(175, 48), kNoItem},
    {"later item on top",
     [](Canvas& c) {
         // Both discs cover the centre, so only the order of creation decides, and the second
         // wins.
         c.create_oval(QRectF(10, 10, 280, 280), kRed);
         c.create_oval(QRectF(14, 14, 272, 272), kRed);
     },
     QPointF(150, 150), 2},
    {"lower item where the upper does not reach",
     [](Canvas& c) {
         // The radii are 140 and 136, so a point at 138 lies in the ring that only the lower disc
         // covers.
         c.create_oval(QRectF(10, 10, 280, 280), kRed);
         c.create_oval(QRectF(14, 14, 272, 272), kRed);
     },
     polar(138, 90), 1},
    {"hidden upper item lets the lower one through",
     [](Canvas& c) {
         c.create_oval(QRectF(10, 10, 280, 280), kRed);
         // The upper disc still exists and keeps its place in the stack; it is only skipped by the
         // search.
         c.set_hidden(c.create_oval(QRectF(14, 14, 272, 272), kRed), true);
     },
     QPointF(150, 150), 1},
    {"hidden item alone",
     [](Canvas& c) { c.set_hidden(c.create_arc(kArcBox, -32, 64, kRed, 28), true); }, polar(123, 0),
     kNoItem},
};

class CanvasHit : public ::testing::TestWithParam<HitCase> {};

TEST_P(CanvasHit, ItemAtPoint) {
    // Each case gets a new canvas, since the expected ids count from 1 in order of creation.
    Canvas canvas;
    canvas.resize(300, 300);
    GetParam().build(canvas);
    EXPECT_EQ(canvas.item_at(GetParam().point), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasHit, ::testing::ValuesIn(kHitCases),
                         [](const ::testing::TestParamInfo<HitCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and requires them to be unique. Two cases whose names differ
                             // only in punctuation would therefore clash.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char may hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

TEST(CanvasText, HitOnTheBoxOfItsLineCentredOnThePoint) {
    Canvas canvas;
    QFont font("DejaVu Sans");
    font.setPointSize(11);
    const ItemId id = canvas.create_text(QPointF(150, 75), "Auto Clicker", font, kRed);
    const QRectF box = canvas.bbox(id);
    // Measured for the canvas as paint device, so the metrics use its resolution. Metrics for
    // another device could differ and break the exact comparisons.
    const QFontMetricsF fm(font, &canvas);
    EXPECT_DOUBLE_EQ(box.width(), fm.horizontalAdvance("Auto Clicker"));
    EXPECT_DOUBLE_EQ(box.height(), fm.height());
    EXPECT_DOUBLE_EQ(box.center().x(), 150.0);
    EXPECT_DOUBLE_EQ(box.center().y(), 75.0);
    // A corner of the box counts even where no letter has ink.
    EXPECT_EQ(canvas.item_at(box.topLeft() + QPointF(1, 1)), id);
    EXPECT_EQ(canvas.item_at(QPointF(box.right() + 2, 75)), kNoItem);
    EXPECT_EQ(canvas.item_at(QPointF(150, box.bottom() + 2)), kNoItem);

    canvas.set_text(id, "");
    EXPECT_EQ(canvas.item_at(QPointF(150, 75)), kNoItem) << "an empty text has no width";
}

// Every property change keeps a hidden item hidden (and unhit), and a shown one shown.
TEST(CanvasHidden, PropertyChangesKeepTheShownState) {
    // Each change leaves the centre of both discs covered, so a later miss or hit at that point
    // depends on the hidden state alone. The arc change is applied to ovals as well and must be
    // just as harmless.
    const std::function<void(Canvas&, ItemId)> changes[] = {
        [](Canvas& c, ItemId id) { c.set_box(id, c.item(id).box.adjusted(-5, -5, 5, 5)); },
        [](Canvas& c, ItemId id) { c.set_fill(id, QColor("white")); },
        [](Canvas& c, ItemId id) { c.set_outline(id, QColor("white"), 3); },
        [](Canvas& c, ItemId id) { c.set_width(id, 5); },
        [](Canvas& c, ItemId id) {
            c.set_dash(id, {4, 4});
        },
        [](Canvas& c, ItemId id) { c.set_arc(id, 0, 90); },
        [](Canvas& c, ItemId id) { c.add_tag(id, "slider"); },
    };
    // A new canvas for each change keeps one change from masking the effect of another.
    for (const auto& change : changes) {
        Canvas canvas;
        const ItemId hidden = canvas.create_oval(QRectF(0, 0, 100, 100), kRed);
        const ItemId shown = canvas.create_oval(QRectF(200, 200, 100, 100), kRed);
        canvas.set_hidden(hidden, true);
        change(canvas, hidden);
        change(canvas, shown);
        EXPECT_TRUE(canvas.item(hidden).hidden);
        EXPECT_FALSE(canvas.item(shown).hidden);
        EXPECT_EQ(canvas.item_at(QPointF(50, 50)), kNoItem);
        EXPECT_EQ(canvas.item_at(QPointF(250, 250)), shown);
    }
}

TEST(CanvasBadInput, UnknownIdsAndNonFiniteValuesAreIgnored) {
    Canvas canvas;
    const ItemId id = canvas.create_oval(QRectF(0, 0, 100, 100), kRed);
    // Only one item exists, so 99 is past the end, and -3 would be a bad index if used unchecked.
    for (ItemId bad : {kNoItem, -3, 99}) {
        canvas.set_box(bad, QRectF(0, 0, 1, 1));
        canvas.set_hidden(bad, true);
        canvas.set_text(bad, "x");
        canvas.bind(bad, toolkit::EventKind::press, [](const toolkit::Event&) {});
        // item() answers even for an unknown id, with an item of kind oval, so callers cannot tell
        // from the kind that the id was wrong. The null box is the sign to look for.
        EXPECT_EQ(canvas.item(bad).kind, toolkit::ItemKind::oval);
        EXPECT_TRUE(canvas.bbox(bad).isNull());
    }
    // One bad coordinate rejects the whole box, and the old one stays in place. A NaN let in here
    // would make every later comparison with the box false.
    canvas.set_box(id, QRectF(0, 0, std::nan(""), 10));
    canvas.set_arc(id, INFINITY, 10);
    EXPECT_EQ(canvas.item(id).box, QRectF(0, 0, 100, 100));
    EXPECT_EQ(canvas.item_at(QPointF(std::nan(""), 5)), kNoItem);
    EXPECT_EQ(canvas.item_at(QPointF(50, 50)), id);
}

}  // namespace
