#pragma once
// Runs the real program on the test's X server and drives it as a user would: real XTest
// input through xdotool, and an outside witness of every click and key press.

// GoogleTest first: X.h defines None and Bool as macros, which break its headers.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/display.h"
#include "support/face_points.h"
#include "support/shell_output.h"
#include "support/xi2_witness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

using testsupport::run;

inline pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    return pid;
}

// The exit status of `pid` once it has exited (and is reaped) within `timeout`, else nothing.
inline std::optional<int> exits_within(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// A clean end: exit code 0, no signal, and so no sanitizer report either.
inline bool ended_cleanly(std::optional<int> status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

// Top-level windows titled `title` (xdotool search; names are regular expressions).
inline std::vector<std::string> windows_titled(const std::string& title) {
    std::vector<std::string> ids;
    std::string all = run("xdotool search --name '^" + title + "$' 2>/dev/null");
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            ids.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return ids;
}

// Sets Xft.dpi in the X resources as `xrdb -merge` writes it into an empty database (xrdb is
// not installed everywhere the tests run), or removes the resources for 0. Qt reads it at start
// as the display's scale: 144 is 1.5.
inline void set_xft_dpi(int xft_dpi) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    const Atom resources = XInternAtom(display, "RESOURCE_MANAGER", False);
    if (xft_dpi == 0) {
        XDeleteProperty(display, DefaultRootWindow(display), resources);
    } else {
        const std::string text = "Xft.dpi:\t" + std::to_string(xft_dpi) + "\n";
        XChangeProperty(display, DefaultRootWindow(display), resources, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size()));
    }
    XSync(display, False);
    XCloseDisplay(display);
}

// The window's opacity, 0 to 1, as its _NET_WM_WINDOW_OPACITY property says; nothing when
// the property is not set.
inline std::optional<double> window_opacity(const std::string& window) {
    const std::string text = run("xprop -id " + window + " _NET_WM_WINDOW_OPACITY");
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "_NET_WM_WINDOW_OPACITY(CARDINAL) = %lu", &value) != 1)
        return std::nullopt;
    return static_cast<double>(value) / 0xffffffffUL;
}

// Puts the pointer in the screen's top-left corner, where no test points, so that a test does
// not start where the last one left the pointer (see move_pointer).
inline void park_pointer() {
    run("xdotool mousemove 1 1 mousemove --sync 0 0");
}

// Where the pointer is on the screen; nothing without a display.
inline std::optional<std::pair<int, int>> pointer_position() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int window_x = 0;
    int window_y = 0;
    unsigned int mask = 0;
    std::optional<std::pair<int, int>> at;
    if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &window_x,
                      &window_y, &mask)) {
        at = std::pair{x, y};
    }
    XCloseDisplay(display);
    return at;
}

// The screen's width and height in device pixels; zero without a display.
inline std::pair<int, int> screen_size() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {0, 0};
    const std::pair size{DisplayWidth(display, DefaultScreen(display)),
                         DisplayHeight(display, DefaultScreen(display))};
    XCloseDisplay(display);
    return size;
}

// Puts the pointer at (x, y) on the screen and returns once the server has it there; false,
// with a test failure, for a point off the screen. xdotool's synchronous move returns at the
// first motion of the pointer, and waits about 15 s for one that never comes in two cases:
// the pointer is already at the target (after a resize the release point is often exactly
// where the next press on the resize glyph goes), or the target lies off the screen and the
// server clamps the pointer to where it already is. A target off the screen is a fault of the
// test anyway: the pointer would not be where the test reckons it is (and xdotool takes a
// negative coordinate for an option and moves nothing at all).
inline bool move_pointer(int x, int y) {
    const auto [width, height] = screen_size();
    if (x < 0 || y < 0 || x >= width || y >= height) {
        ADD_FAILURE() << "the pointer cannot go to " << x << "," << y << ", off the " << width
                      << "x" << height << " screen";
        return false;
    }
    if (pointer_position() != std::pair{x, y})
        run("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y));
    return true;
}

// The window that a press at (x, y) on the screen would reach: the deepest mapped window there
// whose shape holds the point, as the server reckons it. A window whose new shape is not yet in
// place (it is made from what the window shows, after each change of size) lets presses through
// to whatever lies below.
inline std::string window_at(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const Window root = DefaultRootWindow(display);
    Window found = root;
    Window child = 0;
    int at_x = 0;
    int at_y = 0;
    // Each step asks for the child of the last window that holds the point; the server leaves
    // out windows that are unmapped or whose bounding or input shape does not hold it.
    while (XTranslateCoordinates(display, root, found, x, y, &at_x, &at_y, &child) && child != 0)
        found = child;
    XCloseDisplay(display);
    return found == root ? std::string() : std::to_string(found);
}

inline void button_down(int button = 1) {
    run("xdotool mousedown " + std::to_string(button));
}
inline void button_up(int button = 1) {
    run("xdotool mouseup " + std::to_string(button));
}

// The screen's colour at (x, y), as 0xrrggbb; ~0 when it cannot be read.
inline unsigned long screen_pixel(int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return ~0ul;
    unsigned long pixel = ~0ul;
    if (XImage* image =
            XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap)) {
        pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// Position of the window's contents on the screen and its size.
inline std::optional<Geometry> geometry(const std::string& window) {
    const std::string text = run("xdotool getwindowgeometry --shell " + window);
    Geometry g;
    if (std::sscanf(text.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &g.x, &g.y,
                    &g.width, &g.height) != 4) {
        return std::nullopt;
    }
    return g;
}

// A plain window of the test's own, somewhere to point at and give the focus to, so that the
// program's clicks and the hotkey happen "in another application".
class TargetWindow {
public:
    TargetWindow() {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 800, 500, 300, 300, 0,
                                      0, 0x303030);
        XStoreName(display_, window_, "target");
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        XEvent event;
        do {
            XWindowEvent(display_, window_, StructureNotifyMask, &event);
        } while (event.type != MapNotify);
    }
    ~TargetWindow() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    std::string id() const { return std::to_string(window_); }
    // Gives it the focus and puts the pointer over its middle.
    void point_and_focus() const {
        run("xdotool windowactivate --sync " + id() + " 2>/dev/null; xdotool windowfocus --sync " +
            id() + " mousemove --sync --window " + id() + " 150 150");
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// The program under test, started fresh for each test and killed at the end.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        park_pointer();
        ASSERT_TRUE(witness_.start());
        target_ = std::make_unique<TargetWindow>();
        app_ = start_app();
        ASSERT_GT(app_, 0);
        const auto found = wait_for_window(app_);
        ASSERT_TRUE(found) << "no window titled Auto Clicker appeared";
        window_ = *found;
        // Known place on the screen, away from the target window.
        run("xdotool windowmove --sync " + window_ + " 100 100");
        const auto g = geometry(window_);
        ASSERT_TRUE(g);
        origin_x_ = g->x;
        origin_y_ = g->y;
        // Mapped is not drawn: on a busy machine the first frame reaches the screen a second or
        // more after the window maps, and until then the window shows black. A test that reads
        // the screen would take that for the face, and one that presses a control would race
        // the program's start-up. So every test starts from the face as drawn.
        ASSERT_TRUE(witness_.wait_for([&] { return face_drawn(g->width); }, 15s))
            << "the face was never drawn";
    }

    void TearDown() override {
        for (pid_t pid : spawned_) {
            if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    }

    pid_t start_app() {
        const pid_t pid = spawn({VELMORA_EXE});
        spawned_.push_back(pid);
        return pid;
    }

    // The program's window, once it is mapped and carries its title. xdotool joins its search
    // conditions with "or" unless told --all: without it any window of the program (a tooltip,
    // the ghost) would do.
    static std::optional<std::string> wait_for_window(pid_t pid) {
        const auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string ids =
                run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                    " --name '^Auto Clicker$' 2>/dev/null");
            if (!ids.empty())
                return ids.substr(0, ids.find('\n'));
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    // A press of the first button at (x, y) in the widget's coordinates.
    void click_face(int x, int y) const {
        if (move_pointer(origin_x_ + x, origin_y_ + y))
            run("xdotool click 1");
    }
    // Whether the face is on the screen: the hotkey button, whose resting look has no black,
    // shows none. `width` is the window's in device pixels, 300 times the display's scale.
    bool face_drawn(int width) const {
        const double scale = width / 300.0;
        const auto at = [scale](int design) { return static_cast<int>(design * scale); };
        return black_pixels(at(150), at(198), at(70), at(14)) == 0;
    }
    // Pixels on screen, in the widget's coordinates, whose every channel is below 16: text
    // drawn in "black" (the face's own darkest colour is #10151a).
    int black_pixels(int x, int y, int width, int height) const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return 0;
        int count = 0;
        if (XImage* image = XGetImage(display, DefaultRootWindow(display), origin_x_ + x,
                                      origin_y_ + y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), AllPlanes, ZPixmap)) {
            for (int row = 0; row < height; ++row) {
                for (int column = 0; column < width; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    if (((pixel >> 16) & 0xff) < 16 && ((pixel >> 8) & 0xff) < 16 &&
                        (pixel & 0xff) < 16) {
                        ++count;
                    }
                }
            }
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return count;
    }

    struct Rgb {
        int r = 0, g = 0, b = 0;
    };
    // The colour on screen at (x, y) in the widget's coordinates.
    std::optional<Rgb> pixel(int x, int y) const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return std::nullopt;
        std::optional<Rgb> colour;
        if (XImage* image = XGetImage(display, DefaultRootWindow(display), origin_x_ + x,
                                      origin_y_ + y, 1, 1, AllPlanes, ZPixmap)) {
            const unsigned long value = XGetPixel(image, 0, 0);
            colour = Rgb{static_cast<int>((value >> 16) & 0xff),
                         static_cast<int>((value >> 8) & 0xff), static_cast<int>(value & 0xff)};
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return colour;
    }
    // Whether the pixel at (x, y) is `want`, each channel within `tolerance` (edge smoothing).
    bool pixel_is(int x, int y, Rgb want, int tolerance = 8) const {
        const auto got = pixel(x, y);
        return got && std::abs(got->r - want.r) <= tolerance &&
               std::abs(got->g - want.g) <= tolerance && std::abs(got->b - want.b) <= tolerance;
    }
    // Presses the first button at `from` and moves it held through `path`, releasing at the
    // last point; all in the widget's coordinates.
    void drag_face(std::pair<int, int> from, const std::vector<std::pair<int, int>>& path) const {
        if (!move_pointer(origin_x_ + from.first, origin_y_ + from.second))
            return;
        button_down();
        for (const auto& point : path)
            move_pointer(origin_x_ + point.first, origin_y_ + point.second);
        button_up();
    }

    static void key(const std::string& keysym) { run("xdotool key " + keysym); }
    static void type(const std::string& text) { run("xdotool type --delay 20 '" + text + "'"); }

    // Button presses of `button` counted so far, every press the server processed included.
    int presses(int button) {
        witness_.sync();
        return witness_.button_presses(button);
    }

    // Times of the presses of `button` since the last reset.
    std::vector<std::chrono::steady_clock::time_point> press_times(int button) {
        witness_.sync();
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const auto& event : witness_.events()) {
            if (event.kind == testsupport::InputEvent::Kind::button && event.detail == button) {
                times.push_back(event.at);
            }
        }
        return times;
    }

    // True once no press of `button` has come for `quiet`; false if presses go on past `timeout`.
    bool becomes_quiet(int button, std::chrono::milliseconds quiet,
                       std::chrono::milliseconds timeout = 5s) {
        const auto since = std::chrono::steady_clock::now();
        return witness_.wait_for(
            [&] {
                auto last = since;
                for (const auto& event : witness_.events()) {
                    if (event.kind == testsupport::InputEvent::Kind::button &&
                        event.detail == button && event.at > last) {
                        last = event.at;
                    }
                }
                return std::chrono::steady_clock::now() - last >= quiet;
            },
            timeout);
    }

    // Median gap between consecutive presses of `button`, in seconds.
    double median_gap(int button) {
        auto times = press_times(button);
        std::vector<double> gaps;
        for (std::size_t i = 1; i < times.size(); ++i) {
            gaps.push_back(std::chrono::duration<double>(times[i] - times[i - 1]).count());
        }
        if (gaps.empty())
            return 0.0;
        std::sort(gaps.begin(), gaps.end());
        return gaps[gaps.size() / 2];
    }

    testsupport::Xi2Witness witness_;
    std::unique_ptr<TargetWindow> target_;
    std::vector<pid_t> spawned_;
    pid_t app_ = -1;
    std::string window_;
    int origin_x_ = 0;
    int origin_y_ = 0;
};

}  // namespace e2e
