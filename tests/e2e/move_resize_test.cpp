// Moving and resizing the real widget with the real pointer: presses, motions and releases
// through XTest, the window's place and size read back from the X server.

#include <cstdlib>

#include "app_session.h"

namespace e2e {
namespace {

constexpr int kPin[] = {110, 245};
constexpr int kBareDisc[] = {45, 150};  // left of the rows of widgets, inside the ring
constexpr int kLogo[] = {150, 45};

class MoveResizeTest : public AppTest {
protected:
    // Presses the pin and takes the window that shows afterwards (a change of the on-top flag
    // may give the widget a new native window).
    void unpin() {
        click_face(kPin[0], kPin[1]);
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
        std::string steps = "xdotool mousemove --sync " + std::to_string(from_x) + " " +
                            std::to_string(from_y) + " mousedown 1";
        for (int i = 1; i <= 4; ++i) {
            steps += " mousemove --sync " + std::to_string(from_x + (to_x - from_x) * i / 4) + " " +
                     std::to_string(from_y + (to_y - from_y) * i / 4);
        }
        run(steps);
        run("xdotool mouseup 1");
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
        run("xdotool mousemove --sync " + std::to_string(int(cx)) + " " + std::to_string(glyph_y) +
            " mousedown 1");
        const int to_x = static_cast<int>(cx) + row.to_dx;
        const int to_y = static_cast<int>(cy) + row.to_dy;
        run("xdotool mousemove --sync " + std::to_string((int(cx) + to_x) / 2) + " " +
            std::to_string((glyph_y + to_y) / 2) + " mousemove --sync " + std::to_string(to_x) +
            " " + std::to_string(to_y));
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

        run("xdotool mouseup 1");
        EXPECT_TRUE(window_becomes(edge, edge, row.side));
        EXPECT_TRUE(witness_.wait_for([&] { return ghosts().empty(); })) << "no ghost is left";
    }
}

}  // namespace
}  // namespace e2e
