// Tooltips of the real program under openbox, found from outside among the X server's windows.

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "app_session.h"

namespace e2e {
namespace {

// Near the top-left corner of the delay field, which spans (155, 157) to (228, 182).
constexpr int kDelayFieldCorner[] = {160, 159};

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// True if `condition` holds at every look for the whole of `span`.
bool holds_for(const std::function<bool()>& condition, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        if (!condition())
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            out.push_back(line);
    }
    return out;
}

class TooltipsTest : public AppTest {
protected:
    // The program's mapped windows other than the main window.
    std::vector<std::string> tooltips() const {
        std::vector<std::string> found;
        for (const std::string& id : lines(run("xdotool search --onlyvisible --pid " +
                                               std::to_string(app_) + " 2>/dev/null"))) {
            if (id != window_)
                found.push_back(id);
        }
        return found;
    }
    // Every window at the top of the X server's tree, mapped or not: a tooltip window that was
    // only hidden, not destroyed, stays here.
    static std::size_t top_level_windows() {
        return lines(run("xwininfo -root -children | grep -E '^ +0x'")).size();
    }
    void point(int x, int y) const { move_pointer(origin_x_ + x, origin_y_ + y); }
    // Out of the widget, over the desktop above and left of it.
    static void point_away() { move_pointer(20, 20); }
    bool alive() const { return waitpid(app_, nullptr, WNOHANG) == 0; }
};

TEST_F(TooltipsTest, PointingAtAGlyphShowsATooltipAtThePointerAndLeavingRemovesIt) {
    const std::string focus_before = run("xdotool getwindowfocus");
    point(kMinGlyph[0], kMinGlyph[1]);
    ASSERT_TRUE(poll_until([&] { return tooltips().size() == 1; }));
    const std::string tip = tooltips().front();
    const auto g = geometry(tip);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, origin_x_ + kMinGlyph[0] + 14);
    EXPECT_EQ(g->y, origin_y_ + kMinGlyph[1] + 14);
    EXPECT_GT(g->width, 100);
    EXPECT_LE(g->width, 220 + 2 * (1 + 1 + 8));

    // The window manager neither frames nor focuses it: it is not even managed.
    EXPECT_NE(run("xwininfo -id " + tip).find("Override Redirect State: yes"), std::string::npos);
    EXPECT_NE(run("xprop -id " + tip + " _NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP"),
              std::string::npos);
    EXPECT_EQ(run("xdotool getwindowfocus"), focus_before);

    point_away();
    EXPECT_TRUE(poll_until([&] { return tooltips().empty(); }));
}

// Pointer input passes through the tooltip: with the pointer moved onto it, still inside the
// field, the field is not left, so the tooltip neither goes nor comes back elsewhere.
TEST_F(TooltipsTest, ATooltipUnderThePointerStaysAsItIs) {
    point(kDelayFieldCorner[0], kDelayFieldCorner[1]);
    ASSERT_TRUE(poll_until([&] { return tooltips().size() == 1; }));
    const std::string tip = tooltips().front();
    const auto first = geometry(tip);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->x, origin_x_ + kDelayFieldCorner[0] + 14);

    const int over_x = kDelayFieldCorner[0] + 20;
    const int over_y = kDelayFieldCorner[1] + 19;
    ASSERT_LT(origin_x_ + over_x, first->x + first->width);
    ASSERT_LT(origin_y_ + over_y, first->y + first->height);
    point(over_x, over_y);
    EXPECT_TRUE(holds_for(
        [&] {
            const auto now = tooltips();
            const auto g = geometry(tip);
            return now.size() == 1 && now.front() == tip && g && g->x == first->x &&
                   g->y == first->y;
        },
        500ms))
        << "the tooltip was left and shown again";

    point_away();
    EXPECT_TRUE(poll_until([&] { return tooltips().empty(); }));
}

TEST_F(TooltipsTest, TwoHundredQuickPassesOverTheControlsLeaveNoStrayWindow) {
    // Every control of the pinned face, in reading order, then out of the widget.
    const int controls[][2] = {{90, 115},  {150, 115}, {210, 115}, {190, 170}, {110, 170},
                               {110, 205}, {190, 205}, {110, 245}, {150, 245}, {190, 245}};
    point(kMinGlyph[0], kMinGlyph[1]);  // the first tooltip makes whatever Qt keeps for good
    ASSERT_TRUE(poll_until([&] { return tooltips().size() == 1; }));
    point_away();
    ASSERT_TRUE(poll_until([&] { return tooltips().empty(); }));
    const std::size_t windows_before = top_level_windows();

    std::string passes = "xdotool";
    for (int pass = 0; pass < 200; ++pass) {
        for (const auto& at : controls) {
            passes += " mousemove " + std::to_string(origin_x_ + at[0]) + " " +
                      std::to_string(origin_y_ + at[1]);
        }
        passes += " mousemove 20 20";
    }
    run(passes);
    point_away();

    EXPECT_TRUE(poll_until([&] { return tooltips().empty(); }));
    EXPECT_TRUE(poll_until([&] { return top_level_windows() == windows_before; }))
        << top_level_windows() << " top-level windows, " << windows_before << " before";
    EXPECT_TRUE(alive());
    // And it still answers: one more tooltip comes and goes.
    point(kMinGlyph[0], kMinGlyph[1]);
    EXPECT_TRUE(poll_until([&] { return tooltips().size() == 1; }));
    point_away();
    EXPECT_TRUE(poll_until([&] { return tooltips().empty(); }));
}

}  // namespace
}  // namespace e2e

namespace e2e {
namespace {

// The widget at a display scale factor: every size and offset of the tooltip is in logical
// pixels, so on the screen it is the factor times larger and further from the pointer.
class ScaledTooltipsTest : public TooltipsTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        setenv("QT_SCALE_FACTOR", GetParam(), 1);
        TooltipsTest::SetUp();
        unsetenv("QT_SCALE_FACTOR");
    }
    void TearDown() override {
        unsetenv("QT_SCALE_FACTOR");
        TooltipsTest::TearDown();
    }
};

TEST_P(ScaledTooltipsTest, OffsetAndWrapAreLogicalPixels) {
    const double s = std::atof(GetParam());
    // The pin, whose text is the longest: it wraps at 220 logical pixels.
    const int x = origin_x_ + static_cast<int>(std::lround(110 * s));
    const int y = origin_y_ + static_cast<int>(std::lround(245 * s));
    ASSERT_TRUE(move_pointer(x, y));
    ASSERT_TRUE(poll_until([&] { return tooltips().size() == 1; }));
    const auto g = geometry(tooltips().front());
    ASSERT_TRUE(g);
    // The event carries whole logical pixels, so a fractional factor may cost one device pixel.
    EXPECT_NEAR(g->x, x + 14 * s, 1.0);
    EXPECT_NEAR(g->y, y + 14 * s, 1.0);
    // Two lines of at most 220 logical pixels plus padding and borders (one line is some 29
    // logical pixels tall, three some 59): a wrap counted in device pixels gives more lines.
    EXPECT_GE(g->width / s, 200.0);
    EXPECT_LE(g->width / s, 220.0 + 2 * (1 + 1 + 8) + 1);
    EXPECT_GT(g->height / s, 36.0);
    EXPECT_LT(g->height / s, 52.0);
    point_away();
    EXPECT_TRUE(poll_until([&] { return tooltips().empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaledTooltipsTest, testing::Values("1", "1.5", "2"));

}  // namespace
}  // namespace e2e
