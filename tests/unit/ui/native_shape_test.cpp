// The see-through corners on a window system that shapes windows itself (X11's shape
// extension), and on one that does not, where the toolkit's mask stands in.

#include <QRegion>

#include <vector>

#include "platform/fake/fake_shell.h"
#include "record_fixture.h"

namespace {

QRegion region_of(const std::vector<platform::ShapeRect>& rects) {
    QRegion region;
    for (const platform::ShapeRect& rect : rects)
        region += QRect(rect.x, rect.y, rect.width, rect.height);
    return region;
}

// The parameter: whether the window system takes the shapes it is given.
class ShapePathTest : public RecordTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        platform::fake::reset_shell();
        platform::fake::shell().takes_shapes = GetParam();
        platform::fake::shell().keep_shapes = true;
        RecordTest::SetUp();
    }
    void TearDown() override {
        RecordTest::TearDown();
        platform::fake::reset_shell();
    }

    // The last shape asked for the main window.
    QRegion native_shape() const {
        const auto& shapes = platform::fake::shell().shapes;
        const auto found = shapes.find(static_cast<std::uintptr_t>(window_->winId()));
        return found == shapes.end() ? QRegion() : region_of(found->second);
    }
};

TEST_P(ShapePathTest, TheDiscAloneIsShapedEitherByTheWindowSystemOrByTheMask) {
    const bool native = GetParam();
    const QRegion asked = native_shape();
    ASSERT_FALSE(asked.isEmpty()) << "the window system was never asked to shape the window";
    // A native shape and a toolkit mask replace each other: a window keeps to one.
    EXPECT_EQ(window_->mask().isEmpty(), native);
    const QRegion shape = native ? asked : window_->mask();
    expect_disc_shape(shape);
}

// A resize ends with the shape of the new size, handed over the same way.
TEST_P(ShapePathTest, AResizedWindowTakesTheShapeOfItsNewSize) {
    const bool native = GetParam();
    r().toggle_lock(toolkit::Event{});  // unpinned: the resize glyph works
    window_->move(100, 100);
    toolkit::Event event;
    event.x_root = 250;  // the resize glyph, at the bottom of the disc
    event.y_root = 375;
    r().start_resize(event);
    event.y_root = 500;
    r().do_resize(event);
    r().end_resize(event);
    ASSERT_EQ(window_->width(), 600);

    EXPECT_EQ(window_->mask().isEmpty(), native);
    const QRegion shape = native ? native_shape() : window_->mask();
    for (const QPoint outside : {QPoint(0, 0), QPoint(599, 0), QPoint(0, 599), QPoint(599, 599)})
        EXPECT_FALSE(shape.contains(outside)) << outside.x() << "," << outside.y();
    // Beyond the old 300 pixels on every side of the centre, within the new disc.
    for (const QPoint inside : {QPoint(300, 300), QPoint(100, 300), QPoint(500, 300),
                                QPoint(300, 100), QPoint(300, 500)}) {
        EXPECT_TRUE(shape.contains(inside)) << inside.x() << "," << inside.y();
    }
}

INSTANTIATE_TEST_SUITE_P(WindowSystems, ShapePathTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "NativeShape" : "ToolkitMask";
                         });

}  // namespace
