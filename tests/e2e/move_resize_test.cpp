// Moving and resizing the real widget with the real pointer: presses, motions and releases
// through XTest, the window's place and size read back from the X server.

#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app_session.h"

namespace e2e {
namespace {

constexpr int kBareDisc[] = {45, 150};  // left of the rows of widgets, inside the ring

class MoveResizeTest : public AppTest {
protected:
    // A test that fails with the button held must not leave it held for the next one.
    void TearDown() override {
        button_up();
        AppTest::TearDown();
    }

    // Presses the pin, at (x, y) in the widget, and takes the window that shows afterwards (a
    // change of the on-top flag may give the widget a new native window).
    void unpin(int x = kPinGlyph[0], int y = kPinGlyph[1]) {
        click_face(x, y);
        ASSERT_TRUE(witness_.wait_for([&] {
            const auto found = wait_for_window(app_);
            if (!found || !has_on_top_state(*found, false))
                return false;
            window_ = *found;
            return true;
        }));
    }

    static bool has_on_top_state(const std::string& window, bool on_top) {
        const bool above =
            run("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") !=
            std::string::npos;
        return above == on_top;
    }

    // Holds the first button at `from` (screen), moves through a few points to `to`, releases.
    static void drag(int from_x, int from_y, int to_x, int to_y) {
        if (!move_pointer(from_x, from_y))
            return;
        button_down();
        for (int i = 1; i <= 4; ++i)
            move_pointer(from_x + (to_x - from_x) * i / 4, from_y + (to_y - from_y) * i / 4);
        button_up();
    }

    // Waits until a press at (x, y) on the screen would reach the widget's window.
    bool takes_presses_at(int x, int y) const {
        return witness_.wait_for([&] { return window_at(x, y) == window_; });
    }

    // Waits until the widget's window stands at (x, y) with side `side`.
    bool window_becomes(int x, int y, int side, std::chrono::milliseconds timeout = 5s) {
        return witness_.wait_for(
            [&] {
                const auto g = geometry(window_);
                return g && g->x == x && g->y == y && g->width == side && g->height == side;
            },
            timeout);
    }

    // The program's shown windows other than the widget's own that are at least as large as
    // the smallest ghost: the ghost, while a resize is under way.
    std::vector<Geometry> ghosts() const {
        std::vector<Geometry> found;
        const std::string ids =
            run("xdotool search --onlyvisible --pid " + std::to_string(app_) + " 2>/dev/null");
        std::size_t start = 0;
        while (start < ids.size()) {
            std::size_t end = ids.find('\n', start);
            if (end == std::string::npos)
                end = ids.size();
            const std::string id = ids.substr(start, end - start);
            start = end + 1;
            if (id.empty() || id == window_)
                continue;
            const auto g = geometry(id);
            if (g && g->width >= 200 && g->width == g->height)
                found.push_back(*g);
        }
        return found;
    }
};

TEST_F(MoveResizeTest, PinnedDragOnTheDiscMovesNothing) {
    drag(origin_x_ + kBareDisc[0], origin_y_ + kBareDisc[1], origin_x_ + kBareDisc[0] + 80,
         origin_y_ + kBareDisc[1] + 60);
    EXPECT_FALSE(witness_.wait_for(
        [&] {
            const auto g = geometry(window_);
            return g && (g->x != origin_x_ || g->y != origin_y_);
        },
        700ms));
}

TEST_F(MoveResizeTest, UnpinnedDragMovesByExactlyThePointersTravel) {
    unpin();
    // The logo, not the bare disc, so that no press lands on the sliders of the rim.
    const int grip[] = {kLogo[0], kLogo[1]};
    // The pointer cannot leave the screen: to push the widget off its left edge it travels
    // to x = 5, and the widget's left edge goes negative.
    constexpr int kToLeftEdge = 1 << 20;
    const struct {
        const char* what;
        int at_x, at_y;  // in the widget at its current place
        int dx, dy;
        bool moves;
    } rows[] = {
        {"logo", grip[0], grip[1], 37, -23, true},
        {"title", 150, 75, -61, 44, true},
        {"caption", 108, 146, 15, 9, true},
        {"partly off the left of the screen", grip[0], grip[1], kToLeftEdge, 10, true},
        {"back from off the screen", grip[0], grip[1], 220, 5, true},
        {"hotkey button", 190, 205, 30, 30, false},
        {"tab", 150, 115, 25, 25, false},
        {"entry", 190, 170, 25, 25, false},
    };
    int x = origin_x_;
    int y = origin_y_;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const int dx = row.dx == kToLeftEdge ? 5 - (x + row.at_x) : row.dx;
        drag(x + row.at_x, y + row.at_y, x + row.at_x + dx, y + row.at_y + row.dy);
        if (row.moves) {
            x += dx;
            y += row.dy;
            EXPECT_TRUE(window_becomes(x, y, 300))
                << "now at " << geometry(window_)->x << "," << geometry(window_)->y;
        } else {
            EXPECT_FALSE(witness_.wait_for(
                [&] {
                    const auto g = geometry(window_);
                    return g && (g->x != x || g->y != y);
                },
                700ms));
            if (std::string(row.what) == "hotkey button")
                key("Escape");  // the button waits for a key after its press; this is it
        }
    }
}

TEST_F(MoveResizeTest, ResizeGlyphShowsAGhostAndTheReleaseResizesAboutTheCentre) {
    unpin();
    const auto before = geometry(window_);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->x, 100);
    const struct {
        int size;          // at the press
        int to_dx, to_dy;  // pointer's end, from the centre
        int side;          // previewed and then taken
    } rows[] = {
        {300, 0, 250, 600},  // twice as far as the glyph's 125: the ghost's corner at (−50, −50)
        {600, 0, 100, 240},    // 600 × 100 / 250
        {240, 40, -30, 200},   // nearly at the centre: the smallest side
        {200, 700, 650, 800},  // far away: the largest
    };
    const double cx = 100 + 300 / 2.0;
    const double cy = 100 + 300 / 2.0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.side);
        // The glyph's centre lies 125 × scale below the centre, the scale being size / 300.
        const int glyph_y = static_cast<int>(cy + 275.0 * row.size / 300 - row.size / 2.0);
        // The release below the centre lies on the glyph of the new size: the next press
        // starts where the pointer already is.
        ASSERT_TRUE(takes_presses_at(int(cx), glyph_y));
        ASSERT_TRUE(move_pointer(int(cx), glyph_y));
        button_down();
        const int to_x = static_cast<int>(cx) + row.to_dx;
        const int to_y = static_cast<int>(cy) + row.to_dy;
        ASSERT_TRUE(move_pointer((int(cx) + to_x) / 2, (glyph_y + to_y) / 2));
        ASSERT_TRUE(move_pointer(to_x, to_y));
        const int edge = static_cast<int>(cx - row.side / 2.0);
        ASSERT_TRUE(witness_.wait_for([&] {
            const auto shown = ghosts();
            return shown.size() == 1 && shown[0].x == edge && shown[0].y == edge &&
                   shown[0].width == row.side;
        })) << "a ghost of side "
            << row.side << " at " << edge;
        const auto still = geometry(window_);
        ASSERT_TRUE(still);
        EXPECT_EQ(still->width, row.size) << "the widget keeps its size during the drag";

        button_up();
        EXPECT_TRUE(window_becomes(edge, edge, row.side));
        EXPECT_TRUE(witness_.wait_for([&] { return ghosts().empty(); })) << "no ghost is left";
    }
}

// The resize at a display scale factor. The program reckons in logical pixels and Qt maps
// them to the screen's device pixels, factor times as many. Every logical point the test puts
// the pointer on is even, a whole device pixel at 1.5 and at 2, so that the program's logical
// arithmetic, and with it the previewed side, is known exactly.
// How the scale is asked for: QT_SCALE_FACTOR, or Xft.dpi in the X resources as a desktop sets it.
struct Scale {
    const char* name;
    double factor;
    const char* qt_scale_factor;  // or null
    int xft_dpi;                  // or 0
};
void PrintTo(const Scale& scale, std::ostream* out) {
    *out << scale.name;
}

class GhostResizeAtScaleTest : public MoveResizeTest, public testing::WithParamInterface<Scale> {
protected:
    void SetUp() override {
        set_xft_dpi(GetParam().xft_dpi);
        if (GetParam().qt_scale_factor != nullptr)
            setenv("QT_SCALE_FACTOR", GetParam().qt_scale_factor, 1);
        MoveResizeTest::SetUp();
        unsetenv("QT_SCALE_FACTOR");
        if (HasFatalFailure() || IsSkipped())
            return;
        factor_ = GetParam().factor;
        // About the screen's middle, where the largest ghost below stays on the screen.
        const auto [width, height] = screen_size();
        ASSERT_GT(width, 0);
        centre_x_ = 2 * static_cast<int>(width / factor_ / 4);
        centre_y_ = 2 * static_cast<int>(height / factor_ / 4);
        origin_x_ = device(centre_x_ - 150);
        origin_y_ = device(centre_y_ - 150);
        run("xdotool windowmove --sync " + window_ + " " + std::to_string(origin_x_) + " " +
            std::to_string(origin_y_));
        ASSERT_TRUE(window_becomes(origin_x_, origin_y_, device(300)));
    }

    void TearDown() override {
        MoveResizeTest::TearDown();
        set_xft_dpi(0);
    }

    int device(double logical) const { return static_cast<int>(std::lround(logical * factor_)); }

    static std::string describe(const std::vector<Geometry>& shown) {
        std::string text = std::to_string(shown.size()) + " ghost(s)";
        for (const Geometry& g : shown) {
            text += "; " + std::to_string(g.width) + "x" + std::to_string(g.height) + " at " +
                    std::to_string(g.x) + "," + std::to_string(g.y);
        }
        return text;
    }

    double factor_ = 1.0;
    int centre_x_ = 0;  // the widget's first centre, logical
    int centre_y_ = 0;
};

TEST_P(GhostResizeAtScaleTest, GhostShowsThePreviewedSideAndTheWindowTakesItsPlace) {
    unpin(device(110), device(244));

    // Logical offsets from the first centre. Each press lies on the resize glyph, which is
    // 125 × side / 300 below the current centre. A ghost of odd side has its centre half a
    // logical pixel up and left of the one before, its edges being truncated.
    const struct {
        int press_dy;
        int to_dx, to_dy;
        int side;
    } rows[] = {
        {124, 0, 200, 483},  // 300 × 200 / 124 = 483.9: at 1.5, 724.5 device pixels
        // Pressed just where the last release was; so near the centre that the smallest side
        // is taken.
        {200, 20, -30, 200},
        {82, -100, -100, 337},  // up and to the left: the distance counts, not the direction
    };
    double centre_x = centre_x_;  // the program's own, logical
    double centre_y = centre_y_;
    int side = 300;
    for (const auto& row : rows) {
        SCOPED_TRACE("side " + std::to_string(row.side));
        const int press_x = centre_x_;
        const int press_y = centre_y_ + row.press_dy;
        const int to_x = centre_x_ + row.to_dx;
        const int to_y = centre_y_ + row.to_dy;
        // The window's shape for its new side comes a moment after its new geometry.
        ASSERT_TRUE(takes_presses_at(device(press_x), device(press_y)));
        ASSERT_TRUE(move_pointer(device(press_x), device(press_y)));
        button_down();
        ASSERT_TRUE(move_pointer(device((press_x + to_x) / 2.0), device((press_y + to_y) / 2.0)));
        ASSERT_TRUE(move_pointer(device(to_x), device(to_y)));

        const int edge_x = static_cast<int>(std::trunc(centre_x - row.side / 2.0));
        const int edge_y = static_cast<int>(std::trunc(centre_y - row.side / 2.0));
        const double device_side = row.side * factor_;
        std::vector<Geometry> shown;
        EXPECT_TRUE(witness_.wait_for([&] {
            shown = ghosts();
            return shown.size() == 1 && std::abs(shown[0].x - edge_x * factor_) <= 1 &&
                   std::abs(shown[0].y - edge_y * factor_) <= 1 &&
                   std::abs(shown[0].width - device_side) <= 1 && shown[0].height == shown[0].width;
        })) << "want a ghost of "
            << device_side << " device pixels at " << edge_x * factor_ << "," << edge_y * factor_
            << "; shown: " << describe(shown);
        const auto during = geometry(window_);
        ASSERT_TRUE(during);
        EXPECT_NEAR(during->width, side * factor_, 1)
            << "the widget keeps its size during the drag";

        button_up();
        // Where the ghost was, give or take a device pixel. Both ask for round(side × factor)
        // device pixels, but Qt also tells the window manager to size the widget in steps of
        // round(1 × factor) device pixels, 2 at 1.5, and openbox keeps to them: 725 becomes
        // 724. The ghost bypasses the window manager and keeps 725.
        EXPECT_TRUE(witness_.wait_for([&] {
            const auto g = geometry(window_);
            return g && !shown.empty() && std::abs(g->x - shown[0].x) <= 1 &&
                   std::abs(g->y - shown[0].y) <= 1 && std::abs(g->width - shown[0].width) <= 1 &&
                   g->height == g->width;
        })) << "the window does not take the ghost's place";
        EXPECT_TRUE(witness_.wait_for([&] { return ghosts().empty(); })) << "a ghost is left";

        side = row.side;
        centre_x = edge_x + side / 2.0;
        centre_y = edge_y + side / 2.0;
    }

    // The face was laid out for the last side: its Keyboard tab is where the new scale puts it,
    // and F6 makes the worker type into another window.
    const auto now = geometry(window_);
    ASSERT_TRUE(now);
    origin_x_ = now->x;
    origin_y_ = now->y;
    const double f = side / 300.0;
    ASSERT_TRUE(takes_presses_at(origin_x_ + device(212 * f), origin_y_ + device(115 * f)));
    click_face(device(212 * f), device(115 * f));
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_e) >= 3; }))
        << "no presses of e: the tab was not hit, or F6 went unheard";
    key("F6");
    EXPECT_EQ(presses(1), 0) << "no mouse clicks in keyboard mode";
}

INSTANTIATE_TEST_SUITE_P(Factors, GhostResizeAtScaleTest,
                         testing::Values(Scale{"x1_25", 1.25, "1.25", 0},
                                         Scale{"x1_5", 1.5, "1.5", 0}, Scale{"x2", 2.0, "2", 0},
                                         Scale{"xft_dpi_144", 1.5, nullptr, 144}),
                         [](const testing::TestParamInfo<Scale>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
