// The main window as the window manager and the desktop see it: the see-through corners, the
// pin's always-on-top, minimising and restoring, at 100% and at high-DPI scale factors.

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "app_session.h"
#include "test_windows.h"

namespace e2e {
namespace {

// Pixels of the accent colour (#ff4d00, give or take antialiasing) in a screen rectangle.
int accent_pixels(int x, int y, int width, int height) {
    int count = 0;
    for (int row = y; row < y + height; row += 2) {
        for (int column = x; column < x + width; column += 2) {
            const unsigned long p = screen_pixel(column, row);
            count += ((p >> 16) & 0xff) > 0xe0 && ((p >> 8) & 0xff) > 0x30 &&
                     ((p >> 8) & 0xff) < 0x70 && (p & 0xff) < 0x20;
        }
    }
    return count;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How the program is started: the scale factor it should end up with and how it is asked for.
struct Scale {
    const char* name;
    double factor;
    const char* qt_scale_factor;  // QT_SCALE_FACTOR, or null
    int xft_dpi;                  // Xft.dpi in the X resources, or 0
};
void PrintTo(const Scale& scale, std::ostream* out) {
    *out << scale.name;
}

// The corners and the points just outside the ring on every side show what lies below; the
// ring and the disc are there. Design coordinates.
struct ShapePoint {
    double x, y;
    bool see_through;
};
constexpr ShapePoint kShapePoints[] = {
    {1, 1, true},     {298, 1, true},    {1, 298, true},    {298, 298, true}, {150, 6, true},
    {150, 294, true}, {6, 150, true},    {294, 150, true},  {150, 12, false}, {150, 288, false},
    {12, 150, false}, {288, 150, false}, {150, 150, false}, {60, 60, false},
};

class WindowTest : public ::testing::TestWithParam<Scale> {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        park_pointer();
        ASSERT_TRUE(witness_.start());
        scale_ = GetParam().factor;
        side_ = static_cast<int>(std::lround(300 * scale_));
        // Below where the widget will be, with a margin on every side.
        underlay_ = std::make_unique<Underlay>(kX - 20, kY - 20, side_ + 40, side_ + 40);
        set_xft_dpi(GetParam().xft_dpi);
        if (GetParam().qt_scale_factor != nullptr)
            setenv("QT_SCALE_FACTOR", GetParam().qt_scale_factor, 1);
        app_ = spawn({VELMORA_EXE});
        unsetenv("QT_SCALE_FACTOR");
        ASSERT_GT(app_, 0);
        const auto found = wait_for_window();
        ASSERT_TRUE(found) << "no window titled Auto Clicker appeared";
        window_ = *found;
        run("xdotool windowmove --sync " + window_ + " " + std::to_string(kX) + " " +
            std::to_string(kY));
        ASSERT_TRUE(witness_.wait_for([&] {
            const auto g = geometry(window_);
            return g && g->x == kX && g->y == kY;
        }));
        // Moved is not drawn: what was hidden or off the screen where the window first showed
        // stays unpainted until the program answers the expose, on a busy machine a second or
        // more later. Every point of the ring and the disc must show before the shape is judged.
        ASSERT_TRUE(witness_.wait_for(
            [&] {
                return std::all_of(
                    std::begin(kShapePoints), std::end(kShapePoints), [&](const ShapePoint& point) {
                        return point.see_through ||
                               screen_pixel(at(point.x), at(point.y)) != kUnderColour;
                    });
            },
            15s))
            << "the face was never drawn";
    }

    void TearDown() override {
        if (app_ > 0 && waitpid(app_, nullptr, WNOHANG) == 0) {
            kill(app_, SIGKILL);
            waitpid(app_, nullptr, 0);
        }
        set_xft_dpi(0);
    }

    std::optional<std::string> wait_for_window() const {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string ids = run("xdotool search --all --onlyvisible --pid " +
                                        std::to_string(app_) + " --name '^Auto Clicker$'");
            if (!ids.empty())
                return ids.substr(0, ids.find('\n'));
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    // A design coordinate of the face on the screen, along either axis.
    int at(double design) const { return kX + static_cast<int>(std::lround(design * scale_)); }
    void click(double x, double y) const {
        if (move_pointer(at(x), at(y)))
            run("xdotool click 1");
    }
    std::string property(const std::string& name) const {
        return run("xprop -id " + window_ + " " + name);
    }
    bool on_top() const { return has(property("_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"); }

    static constexpr int kX = 100;
    static constexpr int kY = 100;
    testsupport::Xi2Witness witness_;
    std::unique_ptr<Underlay> underlay_;
    double scale_ = 1.0;
    int side_ = 300;
    pid_t app_ = -1;
    std::string window_;
};

TEST_P(WindowTest, ScaledFaceSeeThroughCornersF6AndTabs) {
    const auto g = geometry(window_);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, side_) << "300 logical pixels";
    EXPECT_EQ(g->height, side_);

    for (const auto& point : kShapePoints) {
        EXPECT_EQ(screen_pixel(at(point.x), at(point.y)) == kUnderColour, point.see_through)
            << "design point " << point.x << "," << point.y;
    }
    if (scale_ == 1.5 || scale_ == 2.0) {
        run("import -window root -crop " + std::to_string(side_ + 40) + "x" +
            std::to_string(side_ + 40) + "+" + std::to_string(kX - 20) + "+" +
            std::to_string(kY - 20) + " /tmp/velmora_face_" + GetParam().name + ".png");
    }

    // A press in a corner reaches the window below.
    click(3, 3);
    EXPECT_TRUE(underlay_->pressed_within(2s)) << "the corner took the press";
    click(297, 297);
    EXPECT_TRUE(underlay_->pressed_within(2s));

    // The Keyboard tab, pressed at its scaled place, takes the accent.
    const int before = accent_pixels(at(195), at(110), at(229) - at(195), at(120) - at(110));
    click(212, 115);
    EXPECT_TRUE(witness_.wait_for([&] {
        return accent_pixels(at(195), at(110), at(229) - at(195), at(120) - at(110)) > before + 5;
    })) << "the Keyboard tab is not selected";

    // F6 still toggles: key presses of "e" while running, none once stopped.
    ASSERT_TRUE(move_pointer(kX - 10, kY - 10));
    witness_.reset();
    run("xdotool key F6");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_e) >= 3; }));
    run("xdotool key F6");
    witness_.sync();
    const int at_stop = witness_.key_presses_keysym(XK_e);
    EXPECT_FALSE(
        witness_.wait_for([&] { return witness_.key_presses_keysym(XK_e) > at_stop + 1; }, 600ms))
        << "F6 must stop the key presses";
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowTest,
                         ::testing::Values(Scale{"1", 1.0, nullptr, 0},
                                           Scale{"1_25", 1.25, "1.25", 0},
                                           Scale{"1_5", 1.5, "1.5", 0}, Scale{"2", 2.0, "2", 0},
                                           Scale{"xft_dpi_144", 1.5, nullptr, 144}),
                         [](const auto& info) { return std::string(info.param.name); });

// The unpinned controls at scale factors above 1: every design coordinate is scaled on the
// way in (the pointer) and out (what the screen shows).
class ScaledControlsTest : public WindowTest {
protected:
    // Presses the pin and waits for the sliders: the opacity track's fill shows the accent.
    void unpin() {
        click(110, 245);
        ASSERT_TRUE(witness_.wait_for([&] { return !on_top(); }));
        ASSERT_TRUE(witness_.wait_for([&] { return accent_at(273, 150); }));
    }
    bool accent_at(double x, double y) const { return accent_pixels(at(x), at(y), 1, 1) == 1; }
    bool colour_at(double x, double y, unsigned long rgb, int tolerance = 8) const {
        const unsigned long p = screen_pixel(at(x), at(y));
        const auto near = [&](int shift) {
            return std::abs(int((p >> shift) & 0xff) - int((rgb >> shift) & 0xff)) <= tolerance;
        };
        return near(16) && near(8) && near(0);
    }
    // Holds the first button from `from` through `path`, design points of the face, and
    // releases it at the last.
    void drag(std::pair<double, double> from,
              const std::vector<std::pair<double, double>>& path) const {
        if (!move_pointer(at(from.first), at(from.second)))
            return;
        button_down();
        for (const auto& [x, y] : path)
            move_pointer(at(x), at(y));
        button_up();
    }
};

TEST_P(ScaledControlsTest, OpacityKnobDragAndHueTrackPress) {
    unpin();
    ASSERT_TRUE(colour_at(150, 12, 0xff4d00)) << "the ring starts in the accent";
    // From the knob at the slider's upper end down past its lower end and off the window.
    drag({254, 85}, {{262, 120}, {270, 160}, {258, 210}, {240, 260}, {230, 330}});
    std::optional<double> value;
    EXPECT_TRUE(witness_.wait_for([&] {
        value = window_opacity(window_);
        return value && std::abs(*value - 0.35) <= 1.0 / 255;
    })) << "_NET_WM_WINDOW_OPACITY is "
        << (value ? std::to_string(*value) : "not set");
    EXPECT_TRUE(witness_.wait_for([&] { return colour_at(273, 150, 0x514a78); }))
        << "the fill ends below the track's middle once the knob is at the floor";

    // The bare hue track level with the centre on the left: cyan.
    click(150 - 123, 150);
    EXPECT_TRUE(witness_.wait_for([&] { return colour_at(150, 12, 0x00ffff); }))
        << "the ring did not turn cyan";
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaledControlsTest,
                         ::testing::Values(Scale{"1_25", 1.25, "1.25", 0},
                                           Scale{"1_5", 1.5, "1.5", 0}, Scale{"2", 2.0, "2", 0},
                                           Scale{"xft_dpi_144", 1.5, nullptr, 144}),
                         [](const auto& info) { return std::string(info.param.name); });

class WindowShellTest : public WindowTest {};

TEST_P(WindowShellTest, TaskbarClientAndPinSwitchesOnTopWithoutUnmapping) {
    // A normal client that a taskbar lists, titled exactly.
    EXPECT_TRUE(has(run("xprop -root _NET_CLIENT_LIST"), [&] {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(window_));
        return std::string(hex);
    }()));
    EXPECT_FALSE(has(property("_NET_WM_STATE"), "SKIP_TASKBAR"));
    EXPECT_TRUE(has(property("_NET_WM_NAME"), "= \"Auto Clicker\""));
    EXPECT_TRUE(has(property("WM_NAME"), "= \"Auto Clicker\""));
    EXPECT_TRUE(on_top());

    // Watch the client window for unmaps from here on.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window client = std::stoul(window_);
    XSelectInput(display, client, StructureNotifyMask);
    XSync(display, False);

    for (const bool pinned : {false, true, false, true}) {
        click(110, 245);
        EXPECT_TRUE(witness_.wait_for([&] { return on_top() == pinned; }))
            << "_NET_WM_STATE_ABOVE must follow the pin (" << pinned << ")";
    }
    XSync(display, False);
    int unmaps = 0;
    XEvent event;
    while (XCheckTypedWindowEvent(display, client, UnmapNotify, &event))
        ++unmaps;
    XCloseDisplay(display);
    EXPECT_EQ(unmaps, 0) << "switching always-on-top unmapped the window";
    EXPECT_EQ(wait_for_window(), window_) << "the same window, not a new one";
    EXPECT_TRUE(has(property("WM_STATE"), "Normal"));
}

TEST_P(WindowShellTest, MinimiseGlyphIconifiesAndRestoreKeepsThePin) {
    // Another application's window over the middle of the face once it is active.
    Cover cover(kX + 100, kY + 100);
    for (const bool pinned : {true, false}) {
        SCOPED_TRACE(pinned ? "pinned" : "unpinned");
        if (!pinned)
            click(110, 245);
        ASSERT_TRUE(witness_.wait_for([&] { return on_top() == pinned; }));
        click(150, 245);
        EXPECT_TRUE(witness_.wait_for([&] { return has(property("WM_STATE"), "Iconic"); }))
            << "the minimise glyph must iconify";
        run("xdotool windowactivate --sync " + window_);
        ASSERT_TRUE(witness_.wait_for([&] { return has(property("WM_STATE"), "Normal"); }));
        EXPECT_TRUE(witness_.wait_for([&] { return on_top() == pinned; }));
        // The other window comes forward: over the face only while the face is unpinned.
        run("xdotool windowactivate --sync " + cover.id() + " windowraise " + cover.id());
        EXPECT_TRUE(witness_.wait_for([&] {
            return (screen_pixel(at(150), at(150)) == kCoverColour) != pinned;
        })) << "pinned: on top of the other window; unpinned: below it";
        EXPECT_TRUE(has(property("_NET_WM_NAME"), "= \"Auto Clicker\""));
    }
}

INSTANTIATE_TEST_SUITE_P(Designsize, WindowShellTest,
                         ::testing::Values(Scale{"1", 1.0, nullptr, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
