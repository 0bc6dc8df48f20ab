// The real program on two monitors of different ratios. Xvfb's RandR monitors do not reach Qt
// as screens, so these tests run on a private Xorg with the dummy driver (scripts/lib/
// xserver.sh): a 2560x1024 screen split into "left" (x 0 to 1279) at ratio 1 and "right" (x 1280
// to 2559) at ratio 2. Everything read from the X server is in device pixels; on the right
// monitor a logical point x lies at 1280 + 2 × (x − 1280).

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app_session.h"

namespace e2e {
namespace {

constexpr int kRightEdge = 1280;  // where the right monitor starts, in both kinds of pixel

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private Xorg with the two monitors and openbox, started by the shell function the scripts
// use. The shell stays in the background until its input closes, then stops both servers; so
// they also go when the test process dies.
class TwoMonitorServer {
public:
    // Starts it and points DISPLAY and XDG_RUNTIME_DIR at it. Why not, if it did not start.
    std::optional<std::string> start() {
        char ready_path[] = "/tmp/velmora-two-monitors-XXXXXX";
        const int fd = mkstemp(ready_path);
        if (fd < 0)
            return "no temporary file";
        close(fd);
        ready_ = ready_path;
        log_ = ready_ + ".log";
        const std::string command =
            "exec bash -c 'exec 2>\"$2\"; source \"$0\" && start_private_xorg_two_monitors && "
            "echo \"$DISPLAY $XDG_RUNTIME_DIR\" >\"$1\" || echo failed >\"$1\"; read -r _' " +
            std::string(VELMORA_XSERVER_SCRIPT) + " " + ready_ + " " + log_;
        // Close-on-exec ("e"): the program under test must not hold the shell's input open
        // past the test's end.
        shell_ = popen(command.c_str(), "we");
        if (shell_ == nullptr)
            return "could not run bash";
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::string line;
        while ((line = read_all(ready_)).empty() || line.back() != '\n') {
            if (std::chrono::steady_clock::now() > deadline)
                return "Xorg with two monitors did not start within 30 s: " + read_all(log_);
            std::this_thread::sleep_for(50ms);
        }
        char display[64] = {};
        char runtime[4096] = {};
        if (std::sscanf(line.c_str(), "%63s %4095s", display, runtime) != 2)
            return "Xorg with two monitors did not start: " + read_all(log_);
        keep("DISPLAY", display);
        keep("XDG_RUNTIME_DIR", runtime);
        keep("QT_SCREEN_SCALE_FACTORS", "left=1;right=2");
        return std::nullopt;
    }

    ~TwoMonitorServer() {
        if (shell_ != nullptr)
            pclose(shell_);  // closes the shell's input: it stops the servers and ends
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (!ready_.empty()) {
            std::remove(ready_.c_str());
            std::remove(log_.c_str());
        }
    }

private:
    // Sets a variable for the programs the tests start, and puts the old value back at the end.
    void keep(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }

    FILE* shell_ = nullptr;
    std::string ready_;
    std::string log_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TwoMonitorsTest : public AppTest {
protected:
    static void SetUpTestSuite() {
        server_ = new TwoMonitorServer;
        why_not_ = server_->start();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (why_not_) {
            if (testsupport::display_required())
                FAIL() << *why_not_ << " (VELMORA_REQUIRE_DISPLAY is set)";
            GTEST_SKIP() << *why_not_;
        }
        ASSERT_EQ(run("xrandr --listmonitors | head -1"), "Monitors: 2");
        AppTest::SetUp();
    }

    // The program's shown windows other than the widget.
    std::vector<Geometry> other_windows() const {
        std::vector<Geometry> found;
        std::istringstream ids(
            run("xdotool search --onlyvisible --pid " + std::to_string(app_) + " 2>/dev/null"));
        for (std::string id; std::getline(ids, id);) {
            if (id.empty() || id == window_)
                continue;
            if (const auto g = geometry(id))
                found.push_back(*g);
        }
        return found;
    }

    // The ghost while a resize is under way: the glyph's tooltip may be shown beside it.
    std::vector<Geometry> ghosts() const {
        std::vector<Geometry> found;
        for (const Geometry& g : other_windows()) {
            if (g.width == g.height && g.width >= 200)
                found.push_back(g);
        }
        return found;
    }

    // Waits until the widget's window stands at (x, y) with side `side`, all in device pixels.
    bool window_becomes(int x, int y, int side) {
        return witness_.wait_for([&] {
            const auto g = geometry(window_);
            return g && g->x == x && g->y == y && g->width == side && g->height == side;
        });
    }

    // Waits until the window's see-through shape is made for its present size, the face's
    // ring filling all but a few pixels of it. The shape is remade after a change of screen,
    // a moment after the move: a press before then, outside the old ratio's shape, would go
    // to the desktop below.
    bool shaped_for_its_size() {
        return witness_.wait_for([&] {
            const auto g = geometry(window_);
            const std::string text = run("xwininfo -shape -id " + window_);
            const std::size_t at = text.find("Window shape extents:");
            int width = 0;
            return g && at != std::string::npos &&
                   std::sscanf(text.c_str() + at, "Window shape extents: %d", &width) == 1 &&
                   width * 10 >= g->width * 9 && width <= g->width;
        });
    }

    // Has the window manager put the window at (x, y): not the program's own move.
    bool place_window(int x, int y, int side) {
        run("xdotool windowmove --sync " + window_ + " " + std::to_string(x) + " " +
            std::to_string(y));
        return window_becomes(x, y, side) && shaped_for_its_size();
    }

    // Presses the pin and takes the window that shows afterwards (a change of the on-top flag
    // may give the widget a new native window).
    void unpin() {
        click_face(kPinGlyph[0], kPinGlyph[1]);
        ASSERT_TRUE(witness_.wait_for([&] {
            const auto found = wait_for_window(app_);
            if (!found ||
                run("xprop -id " + *found + " _NET_WM_STATE").find("_ABOVE") != std::string::npos) {
                return false;
            }
            window_ = *found;
            return true;
        }));
    }

    static TwoMonitorServer* server_;
    static std::optional<std::string> why_not_;
};

TwoMonitorServer* TwoMonitorsTest::server_ = nullptr;
std::optional<std::string> TwoMonitorsTest::why_not_;

// The tooltip's offset from the pointer and its size are logical pixels: on the right monitor
// both are twice as many device pixels. The widget is put there by the window manager, which
// leaves its device size as it was; it must still be its own logical side there.
TEST_F(TwoMonitorsTest, TooltipIsAtThePointerAndScaledOnEitherMonitor) {
    const struct {
        const char* monitor;
        int x, y;  // the window's place, device pixels
        int ratio;
    } rows[] = {{"left", 100, 100, 1}, {"right", 1480, 200, 2}, {"left again", 300, 300, 1}};
    std::optional<Geometry> at_one;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.monitor);
        ASSERT_TRUE(place_window(row.x, row.y, 300 * row.ratio))
            << "the window is " << geometry(window_)->width << " device pixels wide";
        const int px = row.x + kMinGlyph[0] * row.ratio;
        const int py = row.y + kMinGlyph[1] * row.ratio;
        ASSERT_TRUE(move_pointer(px, py));
        ASSERT_TRUE(witness_.wait_for([&] { return other_windows().size() == 1; }));
        const Geometry tip = other_windows().front();
        EXPECT_EQ(tip.x, px + 14 * row.ratio);
        EXPECT_EQ(tip.y, py + 14 * row.ratio);
        if (!at_one)
            at_one = tip;
        // Text measured in whole logical pixels at each ratio: a pixel either way.
        EXPECT_NEAR(tip.width, at_one->width * row.ratio, 2);
        EXPECT_NEAR(tip.height, at_one->height * row.ratio, 2);
        ASSERT_TRUE(move_pointer(20, 20));
        ASSERT_TRUE(witness_.wait_for([&] { return other_windows().empty(); }));
    }
}

// A resize started on the right monitor previews there, about the widget's centre, at twice
// the previewed side in device pixels; the release gives the widget that side.
TEST_F(TwoMonitorsTest, GhostOnTheRightMonitorIsThereAtTwiceThePreviewedSide) {
    unpin();
    // Logical (1380, 100) with its centre at (1530, 250).
    ASSERT_TRUE(place_window(1480, 200, 600));
    const int centre_x = 1530;
    const int centre_y = 250;
    const auto device_x = [](double logical) {
        return static_cast<int>(kRightEdge + 2 * (logical - kRightEdge));
    };
    const auto device_y = [](double logical) { return static_cast<int>(2 * logical); };
    // The glyph is 125 logical pixels below the centre; the side follows the pointer's
    // distance from the centre in that proportion.
    ASSERT_TRUE(move_pointer(1480 + 2 * kResizeGlyph[0], 200 + 2 * kResizeGlyph[1]));
    button_down();
    const struct {
        int to_dy;  // the pointer's end, logical pixels below the centre
        int side;   // previewed, logical pixels
    } rows[] = {{150, 360}, {100, 240}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.side);
        move_pointer(device_x(centre_x), device_y(centre_y + row.to_dy));
        const int edge_x = device_x(centre_x - row.side / 2.0);
        const int edge_y = device_y(centre_y - row.side / 2.0);
        EXPECT_TRUE(witness_.wait_for([&] {
            const auto shown = ghosts();
            return shown.size() == 1 && shown[0].x == edge_x && shown[0].y == edge_y &&
                   shown[0].width == 2 * row.side && shown[0].height == 2 * row.side;
        })) << "no ghost of side "
            << 2 * row.side << " at " << edge_x << "," << edge_y;
    }
    button_up();
    EXPECT_TRUE(window_becomes(device_x(centre_x - 120), device_y(centre_y - 120), 480));
    EXPECT_TRUE(witness_.wait_for([&] { return ghosts().empty(); })) << "a ghost is left";
}

// Dragged across to the other monitor and back, the face stays under the pointer at the point
// that was pressed: the pointer's offset from the window's corner, in logical pixels, is the
// offset at the press.
TEST_F(TwoMonitorsTest, DragAcrossMonitorsKeepsThePressedPointOfTheFaceUnderThePointer) {
    unpin();
    const struct {
        const char* way;
        const int* grip;                        // logical point of the face pressed
        std::vector<std::pair<int, int>> path;  // device pixels; the release is at the last
        int ratio;                              // of the monitor at the end
    } rows[] = {
        {"to the right",
         kLogo,
         {{700, 150}, {1200, 150}, {1300, 150}, {1500, 160}, {1700, 200}},
         2},
        {"back to the left", kCaption, {{1400, 300}, {1250, 300}, {900, 350}, {500, 400}}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.way);
        const auto start = geometry(window_);
        ASSERT_TRUE(start);
        const int ratio_before = start->width / 300;
        ASSERT_TRUE(move_pointer(start->x + row.grip[0] * ratio_before,
                                 start->y + row.grip[1] * ratio_before));
        button_down();
        for (const auto& [x, y] : row.path)
            move_pointer(x, y);
        button_up();
        const auto [end_x, end_y] = row.path.back();
        EXPECT_TRUE(witness_.wait_for([&] {
            const auto g = geometry(window_);
            return g && g->width == 300 * row.ratio;
        })) << "the window is "
            << geometry(window_)->width << " device pixels wide";
        EXPECT_TRUE(shaped_for_its_size());
        const auto g = geometry(window_);
        ASSERT_TRUE(g);
        EXPECT_NEAR(double(end_x - g->x) / row.ratio, row.grip[0], 2.0);
        EXPECT_NEAR(double(end_y - g->y) / row.ratio, row.grip[1], 2.0);
    }
}

}  // namespace
}  // namespace e2e
