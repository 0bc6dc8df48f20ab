// The widget as a screen reader, a voice-control tool and a keyboard user meet it: the real
// program on the test's X server, a private session bus with the AT-SPI bus that
// at-spi2-core starts on it, accessibility switched on as a screen reader does it (the
// org.a11y.Status property), and a client of that bus (tests/e2e/atspi_client.py) that finds
// each control by role and name. Keys are real XTest presses; what they do is read from the
// tree, the window's properties and the screen.

#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "e2e/app_session.h"

namespace e2e {
namespace {

struct Reply {
    int status = -1;
    std::string out;
};

// Runs the AT-SPI client with `args` (each quoted for the shell).
Reply atspi(const std::vector<std::string>& args) {
    std::string command = "/usr/bin/python3 " VELMORA_ATSPI_CLIENT " velmora-clicks";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>&1";
    Reply reply;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            reply.out += buffer;
        const int status = pclose(pipe);
        reply.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    while (!reply.out.empty() && reply.out.back() == '\n')
        reply.out.pop_back();
    return reply;
}

// The tree's line for the object `role "name"`, or empty.
std::string line_of(const std::string& tree, const std::string& role, const std::string& name) {
    std::istringstream lines(tree);
    const std::string wanted = role + " \"" + name + "\"";
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, wanted.size(), wanted) == 0)
            return line;
    }
    return {};
}

// The states the tree shows for a line, as "{a,b}".
bool has_state(const std::string& line, const std::string& state) {
    const std::size_t open = line.find(" {");
    if (open == std::string::npos)
        return false;
    const std::string states = "," + line.substr(open + 2, line.find('}', open) - open - 2) + ",";
    return states.find("," + state + ",") != std::string::npos;
}

class AccessibleAppTest : public AppTest {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        // A session bus of the test's own, so that the AT-SPI bus and the settings live and die
        // with the test.
        const std::string started =
            run("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        const std::size_t line_end = started.find('\n');
        ASSERT_NE(line_end, std::string::npos) << "no session bus: " << started;
        bus_pid_ = std::atoi(started.c_str() + line_end + 1);
        ASSERT_GT(bus_pid_, 0);
        if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            bus_before_ = before;
        setenv("DBUS_SESSION_BUS_ADDRESS", started.substr(0, line_end).c_str(), 1);
        // As a screen reader does when it starts: the bus launcher is started on the way.
        ASSERT_EQ(run("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus "
                      "--method org.freedesktop.DBus.Properties.Set org.a11y.Status "
                      "ScreenReaderEnabled '<true>' 2>&1"),
                  "()");
        AppTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(witness_.wait_for([&] { return atspi({"tree"}).status == 0; }, 15s))
            << "the program never appeared on the AT-SPI bus";
    }

    void TearDown() override {
        AppTest::TearDown();
        if (bus_pid_ > 0)
            kill(bus_pid_, SIGTERM);
        if (bus_before_)
            setenv("DBUS_SESSION_BUS_ADDRESS", bus_before_->c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::string tree() { return atspi({"tree"}).out; }

    // Waits until the tree's line for `role "name"` satisfies `ok`; returns the last line.
    std::string wait_line(const std::string& role, const std::string& name,
                          const std::function<bool(const std::string&)>& ok) {
        std::string line;
        witness_.wait_for(
            [&] {
                line = line_of(tree(), role, name);
                return ok(line);
            },
            5s);
        return line;
    }
    bool becomes_present(const std::string& role, const std::string& name) {
        return !wait_line(role, name, [](const std::string& l) { return !l.empty(); }).empty();
    }
    bool becomes_absent(const std::string& role, const std::string& name) {
        return wait_line(role, name, [](const std::string& l) { return l.empty(); }).empty();
    }

    // The focused object as `role "name"`, once it is `want` (within 5 s); else what it was.
    std::string focus_becomes(const std::string& want) {
        std::string now;
        witness_.wait_for(
            [&] {
                now = atspi({"focused"}).out;
                return now == want;
            },
            5s);
        return now;
    }

    // Gives the widget the keyboard focus, as a click on its title bar would.
    void focus_window() const {
        run("xdotool windowactivate --sync " + window_ +
            " 2>/dev/null; xdotool windowfocus --sync " + window_);
    }

    // Presses Tab until `want` has the focus; false after a whole round without it.
    bool tab_to(const std::string& want) {
        for (int i = 0; i < 16; ++i) {
            const std::string before = atspi({"focused"}).out;
            if (before == want)
                return true;
            key("Tab");
            // Each press moves the focus once: wait for it to leave where it was.
            witness_.wait_for([&] { return atspi({"focused"}).out != before; }, 5s);
        }
        return atspi({"focused"}).out == want;
    }

    void refresh_origin() {
        const auto g = geometry(window_);
        ASSERT_TRUE(g);
        origin_x_ = g->x;
        origin_y_ = g->y;
    }

    pid_t bus_pid_ = -1;
    std::optional<std::string> bus_before_;
};

TEST_F(AccessibleAppTest, EveryControlIsInTheTreeWithItsRoleNameAndState) {
    std::string t = tree();
    struct Expected {
        const char* role;
        const char* name;
        const char* state;  // present in its states, or null
        const char* not_state;
    };
    const Expected pinned[] = {
        {"frame", "Auto Clicker", nullptr, nullptr},
        {"page tab list", "Mode", nullptr, nullptr},
        {"page tab", "Mouse L", "selected", nullptr},
        {"page tab", "Mouse R", "selectable", "selected"},
        {"page tab", "Keyboard", "selectable", "selected"},
        {"text", "Target key", "editable", nullptr},
        {"text", "Delay (sec)", "editable", nullptr},
        {"status bar", "READY", nullptr, nullptr},
        {"push button", "TOGGLE: F6", "focusable", nullptr},
        {"check box", "Pin", "checked", nullptr},
        {"push button", "Minimize", "focusable", nullptr},
        {"push button", "Close", "focusable", nullptr},
    };
    for (const Expected& e : pinned) {
        const std::string line = line_of(t, e.role, e.name);
        ASSERT_FALSE(line.empty()) << e.role << " \"" << e.name << "\" missing from\n" << t;
        if (e.state != nullptr) {
            EXPECT_TRUE(has_state(line, e.state)) << line;
        }
        if (e.not_state != nullptr) {
            EXPECT_FALSE(has_state(line, e.not_state)) << line;
        }
    }
    // The tooltips are the descriptions, and the fields give their text.
    EXPECT_NE(line_of(t, "check box", "Pin").find("(Pinned keeps the widget on top."),
              std::string::npos);
    EXPECT_NE(line_of(t, "text", "Target key").find("text=\"e\""), std::string::npos);
    EXPECT_NE(line_of(t, "text", "Delay (sec)").find("text=\"0.1\""), std::string::npos);
    // Hidden while pinned, and so absent.
    for (const char* name : {"Resize", "Opacity", "Accent colour"})
        EXPECT_TRUE(line_of(t, "slider", name).empty()) << name << " shown while pinned\n" << t;

    ASSERT_EQ(atspi({"do", "Pin", "toggle"}).status, 0);
    ASSERT_TRUE(becomes_present("slider", "Opacity")) << tree();
    t = tree();
    EXPECT_FALSE(has_state(line_of(t, "check box", "Pin"), "checked"));
    EXPECT_NE(line_of(t, "slider", "Resize").find("value=300 [200..800]"), std::string::npos) << t;
    EXPECT_NE(line_of(t, "slider", "Opacity").find("value=100 [35..100]"), std::string::npos) << t;
    EXPECT_NE(line_of(t, "slider", "Accent colour").find("value=28.8 [0..360]"), std::string::npos)
        << t;

    // The status box's name follows what it shows, so a screen reader hears each change.
    target_->point_and_focus();
    key("F6");
    EXPECT_TRUE(becomes_present("status bar", "RUNNING")) << tree();
    key("F6");
    EXPECT_TRUE(becomes_present("status bar", "READY")) << tree();
}

TEST_F(AccessibleAppTest, ActionsAndValuesWorkTheFaceAsThePointerDoes) {
    ASSERT_EQ(atspi({"do", "Keyboard", "press"}).status, 0);
    EXPECT_TRUE(has_state(wait_line("page tab", "Keyboard",
                                    [](const std::string& l) { return has_state(l, "selected"); }),
                          "selected"));
    EXPECT_FALSE(has_state(line_of(tree(), "page tab", "Mouse L"), "selected"));

    ASSERT_EQ(atspi({"do", "Pin", "toggle"}).status, 0);
    ASSERT_TRUE(becomes_present("slider", "Opacity"));

    // The window's opacity follows the value, as after a drag on the arc; out of range clamps.
    ASSERT_EQ(atspi({"set", "Opacity", "50"}).status, 0);
    EXPECT_TRUE(witness_.wait_for(
        [&] {
            const auto o = window_opacity(window_);
            return o && std::abs(*o - 0.5) < 0.01;
        },
        5s))
        << "opacity " << window_opacity(window_).value_or(-1);
    ASSERT_EQ(atspi({"set", "Opacity", "5"}).status, 0);
    EXPECT_TRUE(witness_.wait_for(
        [&] {
            const auto o = window_opacity(window_);
            return o && std::abs(*o - 0.35) < 0.01;
        },
        5s))
        << "opacity " << window_opacity(window_).value_or(-1);
    EXPECT_EQ(atspi({"value", "Opacity"}).out, "35");

    // Hue 120 degrees is pure green: the ring at the top of the face turns green.
    ASSERT_EQ(atspi({"set", "Accent colour", "120"}).status, 0);
    EXPECT_TRUE(witness_.wait_for([&] { return pixel_is(150, 12, {0, 255, 0}); }, 5s));

    // The hotkey button starts a capture; the next key becomes the hotkey.
    ASSERT_EQ(atspi({"do", "TOGGLE: F6", "press"}).status, 0);
    ASSERT_TRUE(becomes_present("push button", "PRESS ANY KEY")) << tree();
    focus_window();
    key("q");
    EXPECT_TRUE(becomes_present("push button", "TOGGLE: Q")) << tree();
    EXPECT_NE(atspi({"text", "Target key"}).out, "eq") << "the captured key was typed too";

    // Minimize iconifies the window; Close ends the program, cleanly.
    ASSERT_EQ(atspi({"do", "Minimize", "press"}).status, 0);
    EXPECT_TRUE(witness_.wait_for(
        [&] {
            return run("xprop -id " + window_ + " _NET_WM_STATE").find("_NET_WM_STATE_HIDDEN") !=
                   std::string::npos;
        },
        5s));
    ASSERT_EQ(atspi({"do", "Close", "press"}).status, 0);
    EXPECT_TRUE(ended_cleanly(exits_within(app_, 10s)));
}

TEST_F(AccessibleAppTest, TabReachesEveryControlInReadingOrderAndKeysWorkThem) {
    ASSERT_EQ(atspi({"do", "Pin", "toggle"}).status, 0);
    ASSERT_TRUE(becomes_present("slider", "Opacity"));
    focus_window();
    ASSERT_EQ(focus_becomes("text \"Target key\""), "text \"Target key\"");

    // Row by row from the top, each row from the left; the rim sliders read at the height of
    // their centres, beside the middle of the disc.
    const std::vector<std::string> round = {
        "text \"Delay (sec)\"",     "push button \"TOGGLE: F6\"", "check box \"Pin\"",
        "push button \"Minimize\"", "push button \"Close\"",      "slider \"Resize\"",
        "page tab \"Mouse L\"",     "page tab \"Mouse R\"",       "page tab \"Keyboard\"",
        "slider \"Accent colour\"", "slider \"Opacity\"",         "text \"Target key\"",
    };
    for (const std::string& next : round) {
        key("Tab");
        ASSERT_EQ(focus_becomes(next), next);
    }
    key("shift+Tab");
    ASSERT_EQ(focus_becomes("slider \"Opacity\""), "slider \"Opacity\"");

    // The arrow keys move a focused slider, with a drag's effect on the window.
    key("Left");
    EXPECT_TRUE(witness_.wait_for(
        [&] {
            const auto o = window_opacity(window_);
            return o && std::abs(*o - 0.95) < 0.01;
        },
        5s))
        << "opacity " << window_opacity(window_).value_or(-1);

    // Space activates: on a tab it selects the tab's mode; on the pin it pins, and the
    // sliders leave the tree.
    ASSERT_TRUE(tab_to("page tab \"Keyboard\""));
    key("space");
    EXPECT_TRUE(has_state(wait_line("page tab", "Keyboard",
                                    [](const std::string& l) { return has_state(l, "selected"); }),
                          "selected"));
    ASSERT_TRUE(tab_to("check box \"Pin\""));
    key("space");
    EXPECT_TRUE(becomes_absent("slider", "Opacity")) << tree();
    EXPECT_TRUE(has_state(line_of(tree(), "check box", "Pin"), "checked"));

    // Enter on the hotkey button starts a capture, and the key captured (Tab here) does no
    // more than become the hotkey: the focus stays where it was.
    ASSERT_TRUE(tab_to("push button \"TOGGLE: F6\""));
    key("Return");
    ASSERT_EQ(focus_becomes("push button \"PRESS ANY KEY\""), "push button \"PRESS ANY KEY\"");
    key("Tab");
    std::string after;
    witness_.wait_for(
        [&] {
            after = atspi({"focused"}).out;
            return after.rfind("push button \"TOGGLE:", 0) == 0;
        },
        5s);
    EXPECT_EQ(after.rfind("push button \"TOGGLE:", 0), 0u) << after;
    EXPECT_EQ(after.find("F6"), std::string::npos) << after;

    // F6 back as the hotkey (Tab would now switch clicking on), then Enter on the close glyph
    // ends the program, cleanly.
    key("Return");
    ASSERT_EQ(focus_becomes("push button \"PRESS ANY KEY\""), "push button \"PRESS ANY KEY\"");
    key("F6");
    ASSERT_EQ(focus_becomes("push button \"TOGGLE: F6\""), "push button \"TOGGLE: F6\"");
    EXPECT_FALSE(line_of(tree(), "status bar", "READY").empty()) << tree();
    ASSERT_TRUE(tab_to("push button \"Close\""));
    key("Return");
    EXPECT_TRUE(ended_cleanly(exits_within(app_, 10s)));
}

// The focus ring: in the accent colour round the focused control, at the smallest and the
// largest side and at a display scale of 1.5.
struct RingCase {
    const char* label;
    int side;     // logical pixels
    int xft_dpi;  // 0: scale 1
};

void PrintTo(const RingCase& c, std::ostream* os) {
    *os << c.label;
}

class FocusRingTest : public AccessibleAppTest, public ::testing::WithParamInterface<RingCase> {
protected:
    void SetUp() override {
        set_xft_dpi(GetParam().xft_dpi);
        AccessibleAppTest::SetUp();
    }
    void TearDown() override {
        AccessibleAppTest::TearDown();
        set_xft_dpi(0);
    }

    // Pixels of the start accent (#ff4d00) in the square of half-side `half` about (x, y),
    // device pixels relative to the window.
    int accent_pixels(int x, int y, int half) const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return -1;
        int count = 0;
        const auto side = static_cast<unsigned>(2 * half + 1);
        if (XImage* image = XGetImage(display, DefaultRootWindow(display), origin_x_ + x - half,
                                      origin_y_ + y - half, side, side, AllPlanes, ZPixmap)) {
            for (int row = 0; row < 2 * half + 1; ++row) {
                for (int column = 0; column < 2 * half + 1; ++column) {
                    const unsigned long p = XGetPixel(image, column, row);
                    const int r = static_cast<int>((p >> 16) & 0xff);
                    const int g = static_cast<int>((p >> 8) & 0xff);
                    const int b = static_cast<int>(p & 0xff);
                    if (std::abs(r - 0xff) <= 4 && std::abs(g - 0x4d) <= 4 && b <= 4)
                        ++count;
                }
            }
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return count;
    }
};

TEST_P(FocusRingTest, ShowsRoundTheFocusedControlInTheAccent) {
    const RingCase& c = GetParam();
    if (c.side != 300) {
        // Room to grow about the centre of the screen.
        run("xdotool windowmove --sync " + window_ + " 490 362");
        ASSERT_EQ(atspi({"do", "Pin", "toggle"}).status, 0);
        ASSERT_TRUE(becomes_present("slider", "Resize"));
        ASSERT_EQ(atspi({"set", "Resize", std::to_string(c.side)}).status, 0);
        ASSERT_TRUE(witness_.wait_for(
            [&] {
                return atspi({"value", "Resize"}).out == std::to_string(c.side);
            },
            5s));
        ASSERT_EQ(atspi({"do", "Pin", "toggle"}).status, 0);
        ASSERT_TRUE(becomes_absent("slider", "Resize"));
    }
    refresh_origin();
    const auto g = geometry(window_);
    ASSERT_TRUE(g);
    // Device pixels per design pixel: the side's share of 300 times the display's scale.
    const double k = g->width / 300.0;
    const int close_x = static_cast<int>(190 * k);
    const int close_y = static_cast<int>(245 * k);
    const int half = static_cast<int>(18 * k);
    // Face drawn at its new size: the close glyph's neighbourhood holds no accent yet.
    ASSERT_TRUE(witness_.wait_for([&] { return accent_pixels(close_x, close_y, half) == 0; }, 5s))
        << accent_pixels(close_x, close_y, half) << " accent pixels before the focus came";

    focus_window();
    ASSERT_TRUE(tab_to("push button \"Close\""));
    int ring = 0;
    EXPECT_TRUE(witness_.wait_for(
        [&] {
            ring = accent_pixels(close_x, close_y, half);
            // A circle about the glyph: at least its circumference at the smallest size.
            return ring >= static_cast<int>(40 * k);
        },
        5s))
        << ring << " accent pixels round the close glyph (" << c.label << ")";
    const std::string shot = "/tmp/velmora-focus-ring-" + std::string(c.label) + ".png";
    run("import -window root " + shot + " 2>/dev/null");

    // A press of the mouse hides the ring (pointer use looks as before); the next Tab brings it
    // back on the next control.
    click_face(static_cast<int>(150 * k), static_cast<int>(40 * k));
    EXPECT_TRUE(witness_.wait_for([&] { return accent_pixels(close_x, close_y, half) == 0; }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Scales, FocusRingTest,
                         ::testing::Values(RingCase{"side200", 200, 0}, RingCase{"side800", 800, 0},
                                           RingCase{"scale1_5", 300, 144}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace e2e
