#pragma once
// The real program in a headless Wayland session, driven as a user would drive it: the
// harness's pointer and keys through the compositor, its clicks and key presses counted in the
// native Wayland witness, which lies full screen under the program's X11 window.

#include "support/face_points.h"
#include "support/shell_output.h"
#include "support/x_pixels.h"
#include "wayland/session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wayland {

using testsupport::run;

// evdev codes of the keys the tests type into the program's fields.
inline constexpr int kKeyLeftCtrl = 29;
inline constexpr int kKeyA = 30;
inline constexpr int kKeyDot = 52;
inline int evdev_digit(char digit) {
    return digit == '0' ? 11 : 2 + (digit - '1');  // KEY_1 is 2 ... KEY_9 is 10, KEY_0 11
}

class ProgramTest : public ::testing::Test {
protected:
    // Where the pointer rests while the program clicks: on the witness, far from the widget
    // (and from where a desktop centres its dialogs, for tests that meet them).
    int park_x_ = 900;
    int park_y_ = 600;

    void TearDown() override {
        stop_program();
        keyboard_.reset();
        witness_.stop();
        session_.stop();
    }

    // The session, the witness with the focus, and the harness's devices in place.
    void start_session(const std::string& compositor, const std::string& portal_file = "",
                       const std::string& portal_backend = "") {
        compositor_ = compositor;
        ASSERT_TRUE(session_.start(compositor, portal_file, portal_backend));
        if (compositor == "gnome-shell") {
            // GNOME's shell starts in its overview, where a new window gets no focus: Escape
            // leaves it (pressed again while the first presses of a new input session are
            // lost). GNOME's shell is Mutter, with Mutter's own remote desktop.
            ASSERT_TRUE(witness_.start(false));
            keyboard_ = std::make_unique<Keyboard>();
            ASSERT_TRUE(keyboard_->start("mutter"));
            ASSERT_TRUE(Witness::wait_for(
                [&] {
                    return keyboard_->key(kKeyEsc) &&
                           Witness::wait_for([&] { return witness_.focused(); }, 1s);
                },
                20s))
                << "the witness never got the focus out of the overview";
        } else {
            ASSERT_TRUE(witness_.start()) << "the witness never got the focus";
            keyboard_ = std::make_unique<Keyboard>();
            ASSERT_TRUE(keyboard_->start(compositor));
        }
        ASSERT_TRUE(keyboard_->warm_up(witness_));
        // Sway's pointer starts in the middle of the screen, where it centres the program's
        // window: parked first, the pointer enters the window when a test moves it there.
        if (compositor == "sway") {
            ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(park_x_) + " " +
                                        std::to_string(park_y_)));
        }
    }

    // The command that starts the program; its process becomes the program by exec, so that
    // its id is the program's.
    virtual std::vector<std::string> program_command() const { return {VELMORA_EXE}; }

    // Starts the program with the session's environment as a desktop would (no
    // QT_QPA_PLATFORM: it must choose XWayland itself), puts its window in the top-left
    // corner, and gives the focus back to the witness.
    void start_program() {
        const std::vector<std::string> command = program_command();
        std::vector<char*> argv;
        for (const std::string& arg : command)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawnp(&app_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        std::string window;
        ASSERT_TRUE(Witness::wait_for(
            [&] {
                window = run("xdotool search --all --onlyvisible --pid " + std::to_string(app_) +
                             " --name '^Auto Clicker$' 2>/dev/null | head -n 1");
                return !window.empty();
            },
            20s))
            << "no X11 window of the program on " << getenv("DISPLAY");
        window_ = window;
        // Sway ignores an X11 program's moves and centres the window; it stays there, clear
        // of the parking place.
        if (compositor_ != "sway") {
            run("xdotool windowmove --sync " + window_ + " 0 0");
            // Read back at once, Mutter's window was seen still at its first place (50, 50),
            // and the tests' every press and pixel 50 off: waited for until it has moved, by
            // its left edge (GNOME's shell keeps it below its top bar).
            EXPECT_TRUE(Witness::wait_for([&] {
                return run("xdotool getwindowgeometry --shell " + window_ + " | sed -n 2p") ==
                       "X=0";
            })) << "the window did not move to the left edge: "
                << run("xdotool getwindowgeometry " + window_);
        } else {
            // The program's virtual pointer and keyboard join the harness's: sway was seen to
            // lose the harness's click made while they were being added.
            ASSERT_TRUE(Witness::wait_for(
                [&] {
                    return run("swaymsg -t get_inputs | grep -c '\"type\": \"pointer\"'") == "2" &&
                           run("swaymsg -t get_inputs | grep -c '\"type\": \"keyboard\"'") == "2";
                },
                10s))
                << "the program's virtual devices never appeared: " << run("swaymsg -t get_inputs");
        }
        const std::string shell = run("xdotool getwindowgeometry --shell " + window_);
        ASSERT_EQ(std::sscanf(shell.c_str(), "WINDOW=%*d\nX=%d\nY=%d", &origin_x_, &origin_y_), 2);
        focus_witness();
    }

    // A press of the witness at the parking place: it has the keyboard focus after. Shown by a
    // Shift tap reaching it, not by its own report of the focus: Qt was seen to report losing
    // the focus late and never report getting it back, a pair it may have merged.
    void focus_witness() {
        ASSERT_TRUE(
            keyboard_->send("moveto " + std::to_string(park_x_) + " " + std::to_string(park_y_)));
        const int before = witness_.releases(1);
        ASSERT_TRUE(keyboard_->click(kButtonLeft));
        // Its release too, which would otherwise be counted after the reset.
        ASSERT_TRUE(Witness::wait_for([&] { return witness_.releases(1) > before; }));
        ASSERT_TRUE(keyboard_->warm_up(witness_))
            << "the witness never got the keyboard focus back";
    }

    // A click on the face at `point` (design coordinates); the witness has the focus again
    // after. Every click on the face starts from the witness's focus: a press on the widget
    // while it already had the focus, after the pointer had left it and come back, was seen to
    // leave the focus in the field that had it instead of the one under the pointer.
    void click_face(const int (&point)[2]) {
        press_face(point);
        focus_witness();
    }

    // A click on the face that gives the program the keyboard focus, and the wait until it
    // has it on XWayland: the compositor tells XWayland of the focus on its X11 connection as
    // window manager, and hands it the keys on its Wayland one, so a key sent at once can
    // overtake the focus and go to no window. The X11 focus alone was seen set while the
    // compositor still gave the next key to the witness, so this also waits until the witness
    // has lost the keyboard focus: the compositor tells XWayland of it first, on the same
    // connection as the keys. The pointer stays on the widget.
    void click_face_for_keys(const int (&point)[2]) {
        // Asked of the window manager first: the press alone, right after the witness had
        // taken the focus back, was seen to leave it there.
        // (Sway's window manager on XWayland knows no _NET_ACTIVE_WINDOW: its IPC is asked.)
        if (compositor_ == "sway")
            run("swaymsg '[pid=" + std::to_string(app_) + "] focus' >/dev/null");
        else
            run("timeout 5 xdotool windowactivate --sync " + window_);
        const int witness_presses = witness_.presses(1);
        press_face(point);
        EXPECT_TRUE(Witness::wait_for([&] {
            return !witness_.has_focus() && run("xdotool getwindowfocus") == window_;
        })) << "the program never got the keyboard focus on XWayland; its window is at "
            << run("xdotool getwindowgeometry " + window_) << "; the witness saw:\n"
            << witness_.transcript();
        EXPECT_EQ(witness_.presses(1), witness_presses)
            << "the press meant for the program at (" << point[0] << ", " << point[1]
            << ") reached the witness:\n"
            << witness_.transcript();
    }

    // Moves the pointer to `point` of the face and presses there once the program's window has
    // seen the pointer arrive. The compositor picks the window under the pointer for itself:
    // a press sent right after the move, 15 ms after the window was activated, was seen to
    // reach the witness beneath. The arrival (an enter, or a motion at that point, which
    // XWayland makes from the compositor's own pointer events) shows the compositor has the
    // program's window there. Every caller starts from the pointer on the witness, so the
    // move always enters the window.
    void press_face(const int (&point)[2]) {
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        const Window window = std::stoul(window_);
        XSelectInput(display, window, EnterWindowMask | PointerMotionMask);
        XSync(display, False);
        ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(origin_x_ + point[0]) + " " +
                                    std::to_string(origin_y_ + point[1])));
        std::string seen;  // for the failure's message
        const bool arrived = Witness::wait_for([&] {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.xany.window != window)
                    continue;
                if (event.type == MotionNotify)
                    seen += " motion " + std::to_string(event.xmotion.x) + "," +
                            std::to_string(event.xmotion.y);
                // XWayland reports the enter at the pointer's last place in its windows, not
                // at the new one; the enter alone shows the compositor gave it the pointer.
                if (event.type == EnterNotify)
                    return true;
                if (event.type == MotionNotify && event.xmotion.x == point[0] &&
                    event.xmotion.y == point[1])
                    return true;
            }
            // Under sway neither event reached this connection, while XWayland had the
            // pointer at the point all the same: asked directly there.
            if (compositor_ != "sway")
                return false;
            return pointer_in(display, window) == std::pair{point[0], point[1]};
        });
        XCloseDisplay(display);
        ASSERT_TRUE(arrived) << "the program's window never saw the pointer at (" << point[0]
                             << ", " << point[1] << "); it saw:" << seen;
        ASSERT_TRUE(keyboard_->click(kButtonLeft));
    }

    // Replaces the text of the entry at `point` with `text` (digits and dots), typed through
    // the compositor; the witness has the focus again after.
    void set_entry(const int (&point)[2], const std::string& text) {
        click_face_for_keys(point);
        ASSERT_TRUE(keyboard_->send("down " + std::to_string(kKeyLeftCtrl)));
        ASSERT_TRUE(keyboard_->key(kKeyA));
        ASSERT_TRUE(keyboard_->send("up " + std::to_string(kKeyLeftCtrl)));
        for (char c : text)
            ASSERT_TRUE(keyboard_->key(c == '.' ? kKeyDot : evdev_digit(c)));
        focus_witness();
    }

    // Presses `code` until the program starts clicking or typing; a press that the desktop
    // did not yet take as the program's shortcut reaches the focused witness as a plain key
    // (its Qt key `qt_key`), and is pressed again. False if nothing came of 10 s of presses.
    bool toggle_on_with(int code, int qt_key) {
        return Witness::wait_for(
            [&] {
                const int plain = witness_.key_presses(qt_key);
                if (!keyboard_->key(code))
                    return false;
                Witness::wait_for([&] { return acting() || witness_.key_presses(qt_key) > plain; },
                                  3s);
                return acting();
            },
            10s);
    }
    // Whether the witness has seen a click or a typed character of the program since the
    // last reset (not the harness's own keys: those are Shift, F6 and q).
    bool acting() const {
        return witness_.presses(1) + witness_.presses(3) + witness_.typed("e") +
                   witness_.typed("€") >
               0;
    }

    // The colour at `point` of the face (design coordinates) as 0xRRGGBB, read from the
    // program's X11 window.
    std::optional<unsigned long> face_pixel(const int (&point)[2]) const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return std::nullopt;
        std::optional<unsigned long> pixel;
        if (XImage* image = XGetImage(display, std::stoul(window_), point[0], point[1], 1, 1,
                                      AllPlanes, ZPixmap)) {
            pixel = XGetPixel(image, 0, 0) & 0xffffff;
            XDestroyImage(image);
        }
        XCloseDisplay(display);
        return pixel;
    }
    // Near-black pixels of the face in the rectangle at (`x`, `y`) (design coordinates).
    int black_pixels(int x, int y, int width, int height) const {
        return testsupport::black_pixels(std::stoul(window_), x, y, width, height);
    }
    // Whether the hotkey button waits for a key: black text on the accent ("[ PRESS ANY
    // KEY ]"), which neither its resting nor its hover look has.
    bool capture_waits() const { return black_pixels(150, 198, 70, 14) > 10; }

    bool face_shows(const int (&point)[2], unsigned long colour) const {
        const auto pixel = face_pixel(point);
        const auto near = [](unsigned long a, unsigned long b) {
            return std::abs(static_cast<int>(a & 0xff) - static_cast<int>(b & 0xff)) <= 8;
        };
        return pixel && near(*pixel >> 16, colour >> 16) && near(*pixel >> 8, colour >> 8) &&
               near(*pixel, colour);
    }

    // What the compositor shows in a box of its output: only it knows what it blends over
    // what, XWayland's own pixels prove nothing of it.
    struct Screenshot {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::vector<unsigned long> pixels;  // row by row, 0xRRGGBB

        // The pixel at (`screen_x`, `screen_y`) of the output, which must lie in the box.
        unsigned long at(int screen_x, int screen_y) const {
            return pixels.at(static_cast<std::size_t>((screen_y - y) * width + (screen_x - x)));
        }
    };
    // The box at (`x`, `y`) of the output (tests/wayland/screenshot.py: KWin's ScreenShot2,
    // Mutter's screen cast, or GNOME's shell's own screenshots); nothing, with the helper's
    // complaint in `why`, when it gives none.
    std::optional<Screenshot> screenshot(int x, int y, int width, int height,
                                         std::string& why) const {
        const std::string file = session_.dir() + "/screenshot.ppm";
        std::remove(file.c_str());
        why = run(std::string("/usr/bin/python3 '") + VELMORA_SCREENSHOT + "' " + compositor_ +
                  " " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) +
                  " " + std::to_string(height) + " '" + file + "' 2>&1");
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        Screenshot shot{x, y, 0, 0, {}};
        int depth = 0;
        in >> magic >> shot.width >> shot.height >> depth;
        in.get();  // the one white space before the pixels
        if (!in || magic != "P6" || shot.width != width || shot.height != height || depth != 255) {
            why += " (no " + std::to_string(width) + "x" + std::to_string(height) + " image)";
            return std::nullopt;
        }
        std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
        if (!in.read(reinterpret_cast<char*>(rgb.data()),
                     static_cast<std::streamsize>(rgb.size()))) {
            why += " (a short image)";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            shot.pixels.push_back((static_cast<unsigned long>(rgb[i]) << 16) |
                                  (static_cast<unsigned long>(rgb[i + 1]) << 8) | rgb[i + 2]);
        return shot;
    }

    // Whether two colours (0xRRGGBB) agree to within rounding in every channel.
    static bool same_colour(unsigned long a, unsigned long b) {
        for (int shift = 0; shift <= 16; shift += 8) {
            if (std::abs(static_cast<int>((a >> shift) & 0xff) -
                         static_cast<int>((b >> shift) & 0xff)) > 2)
                return false;
        }
        return true;
    }
    static std::string hex(unsigned long colour) {
        char text[8];
        std::snprintf(text, sizeof text, "#%06lx", colour & 0xffffff);
        return text;
    }

    // The witness's background, what lies behind every see-through part of the widget.
    static constexpr unsigned long kWitnessBackground = 0x282828;

    // The corners and the points just outside the ring on every side are see-through; the
    // ring's edge and the disc are not. Design coordinates.
    struct ShapePoint {
        int x;
        int y;
        bool see_through;
    };
    static constexpr ShapePoint kShapePoints[] = {
        {1, 1, true},     {298, 1, true},    {1, 298, true},    {298, 298, true}, {150, 6, true},
        {150, 294, true}, {6, 150, true},    {294, 150, true},  {150, 12, false}, {150, 288, false},
        {12, 150, false}, {288, 150, false}, {150, 150, false}, {60, 60, false},
    };

    // In a screenshot of the output, the see-through points show the witness behind the widget
    // (no dark fringe, no opaque corner), and the ring and the disc show the face exactly as
    // the program drew it in its window (nothing of the witness shines through them).
    void corners_show_what_lies_behind() {
        std::optional<Screenshot> shot;
        std::string why;
        std::string differs;
        // The window's newest frame may not be on the output yet: judged once it is.
        const bool drawn = Witness::wait_for(
            [&] {
                shot = screenshot(origin_x_, origin_y_, 300, 300, why);
                differs.clear();
                for (const ShapePoint& point : kShapePoints) {
                    const int face[2] = {point.x, point.y};
                    const auto drawn_there = face_pixel(face);
                    if (shot && !point.see_through &&
                        (!drawn_there ||
                         !same_colour(shot->at(origin_x_ + point.x, origin_y_ + point.y),
                                      *drawn_there))) {
                        differs += " (" + std::to_string(point.x) + ", " + std::to_string(point.y) +
                                   ") shows " +
                                   hex(shot->at(origin_x_ + point.x, origin_y_ + point.y)) +
                                   ", drawn " + (drawn_there ? hex(*drawn_there) : "unreadable");
                    }
                }
                return shot && differs.empty();
            },
            10s);
        ASSERT_TRUE(shot) << "no screenshot of the output: " << why;
        // Kept for a look, as the failure's messages name it.
        const std::string kept = "/tmp/velmora-corners-" + compositor_ + ".ppm";
        std::error_code error;
        std::filesystem::copy_file(session_.dir() + "/screenshot.ppm", kept,
                                   std::filesystem::copy_options::overwrite_existing, error);
        ASSERT_TRUE(drawn) << "the face never showed on the output as drawn (" << kept
                           << "):" << differs;
        for (const ShapePoint& point : kShapePoints) {
            if (point.see_through) {
                const unsigned long shown = shot->at(origin_x_ + point.x, origin_y_ + point.y);
                EXPECT_TRUE(same_colour(shown, kWitnessBackground))
                    << "(" << kept << ") (" << point.x << ", " << point.y << ") shows "
                    << hex(shown) << ", not the witness's " << hex(kWitnessBackground)
                    << " behind it";
            }
        }
    }

    // Where a press on a corner goes. Through to the witness behind the widget, at that very
    // place, where the compositor makes an input region of the X shape (`passes_through`);
    // otherwise the widget's surface keeps the pointer and XWayland hands the press to no
    // window (the corners hold no control), which the witness never sees. Either way a press on
    // the disc (at a label: no control) is the program's alone. Each corner is reached from the
    // disc; a press made there is followed by one at the parking place, which the witness must
    // see as its only other press: what the compositor delivers comes in order, so a stray press
    // would show before it, and no wait for nothing is needed.
    void corners_take_presses(bool passes_through) {
        // The top-right and bottom-left corners, a little off the screen's edges (where
        // desktops keep their hot corners and edge actions: the widget lies at the top left).
        for (const auto& corner : {std::pair{288, 12}, std::pair{12, 288}}) {
            // (Plain names: clang before 16 lets no lambda capture a structured binding.)
            const int x = corner.first;
            const int y = corner.second;
            witness_.reset();
            ASSERT_NO_FATAL_FAILURE(press_face(e2e::kCaption));
            const int entered = witness_.count_kind("enter");
            ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(origin_x_ + x) + " " +
                                        std::to_string(origin_y_ + y)));
            if (passes_through) {
                // Pressed once the witness has the pointer: a press sent at once could be
                // judged by where the pointer was before the move.
                EXPECT_TRUE(Witness::wait_for([&] {
                    return witness_.count_kind("enter") > entered;
                })) << "the compositor kept the pointer in the program's window over its corner ("
                    << x << ", " << y << "): it made no input region of the shape; the witness "
                    << "saw:\n"
                    << witness_.transcript();
            } else {
                // Pressed once XWayland has the pointer in the corner: its place there, asked
                // of the X server, is where the compositor last put it in the widget's surface.
                EXPECT_TRUE(Witness::wait_for([&] {
                    return pointer_in_window() == std::pair{x, y};
                })) << "XWayland never had the pointer at the corner ("
                    << x << ", " << y << ")";
            }
            ASSERT_TRUE(keyboard_->click(kButtonLeft));
            ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(park_x_) + " " +
                                        std::to_string(park_y_)));
            // Back from the widget's surface, the witness takes the pointer first.
            EXPECT_TRUE(passes_through ||
                        Witness::wait_for([&] { return witness_.count_kind("enter") > entered; }))
                << "the witness never got the pointer back at the parking place";
            ASSERT_TRUE(keyboard_->click(kButtonLeft));
            EXPECT_TRUE(Witness::wait_for([&] {
                return witness_.releases(1) >= (passes_through ? 2 : 1);
            })) << "the witness never saw the press at the parking place";
            // The witness tells its presses in its own coordinates, which start below a top
            // bar or a title bar where the desktop has one: each is taken from the last one's
            // place, the parking place, as an offset on the output.
            std::vector<std::pair<int, int>> presses;
            for (const Witness::Event& event : witness_.events()) {
                if (event.kind == "press")
                    presses.emplace_back(event.x, event.y);
            }
            if (!presses.empty()) {
                const auto [last_x, last_y] = presses.back();
                for (auto& [press_x, press_y] : presses) {
                    press_x += park_x_ - last_x;
                    press_y += park_y_ - last_y;
                }
            }
            std::vector<std::pair<int, int>> expected;
            if (passes_through)
                expected.emplace_back(origin_x_ + x, origin_y_ + y);
            expected.emplace_back(park_x_, park_y_);
            EXPECT_EQ(presses, expected)
                << "the witness's presses after one on the disc, one on the corner (" << x << ", "
                << y << ") and one at the parking place, as places on the output:\n"
                << witness_.transcript();
        }
    }

    // The pointer's place in the program's window as XWayland has it.
    std::pair<int, int> pointer_in_window() const {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return {-1, -1};
        const auto place = pointer_in(display, std::stoul(window_));
        XCloseDisplay(display);
        return place;
    }

    // The pointer's place in `window` as the X server has it; (-1, -1) if it cannot say.
    static std::pair<int, int> pointer_in(Display* display, Window window) {
        Window root = 0;
        Window child = 0;
        int root_x = 0;
        int root_y = 0;
        int x = -1;
        int y = -1;
        unsigned mask = 0;
        if (!XQueryPointer(display, window, &root, &child, &root_x, &root_y, &x, &y, &mask))
            return {-1, -1};
        return {x, y};
    }

    // Keyboard mode, by a click on its tab; returns once the tab shows it is selected (the
    // accent behind it, #ff4d00 at start).
    void select_keyboard_mode() {
        press_face(e2e::kTabKeyboard);
        EXPECT_TRUE(Witness::wait_for([&] { return face_shows(e2e::kTabKeyboardPad, 0xff4d00); }))
            << "the Keyboard tab never showed itself selected";
        focus_witness();
    }

    // The status box's look while no input can reach the desktop: its background #ff4444,
    // which neither READY (#1d2933) nor RUNNING (the accent, #ff4d00 at start) has.
    bool no_input_sign() const { return face_shows(e2e::kStatusBox, 0xff4444); }

    // Presses the hotkey (or `code`) once to stop, and waits until nothing more comes.
    void toggle_off_with(int code = kKeyF6) {
        ASSERT_TRUE(keyboard_->key(code));
        ASSERT_TRUE(witness_.becomes_quiet(500ms)) << "the second press did not stop it";
    }

    // Captures q through the hotkey button, then shows that q toggles and F6 no longer does.
    void capture_q_and_see_that_f6_no_longer_toggles() {
        constexpr int kQtKeyF6 = 0x01000035;
        constexpr int kQtKeyQ = 0x51;
        // The press on the button gives the program the focus, so XWayland hands it the next key.
        click_face_for_keys(e2e::kHotkeyButton);
        // The key listener reads its own X11 connection, on a thread of its own, and judges each
        // key as soon as it sees it; the press reaches the UI thread on Qt's connection. A key sent
        // before the button shows that it waits (as a user would wait) can overtake the press and
        // be taken for a plain key: seen to happen once in about 25 runs.
        ASSERT_TRUE(Witness::wait_for([&] { return capture_waits(); }))
            << "the press never started a capture";
        ASSERT_TRUE(keyboard_->key(kKeyQ));
        EXPECT_TRUE(Witness::wait_for([&] { return !capture_waits(); }))
            << "the program never took the q:\n"
            << witness_.transcript();
        // Once the desktop has taken q as the shortcut, the next press of it toggles. Until then
        // it reaches the focused witness as a plain key, and is pressed again; a q that missed the
        // program would never start anything.
        ASSERT_NO_FATAL_FAILURE(focus_witness());
        ASSERT_TRUE(toggle_on_with(kKeyQ, kQtKeyQ)) << "q never started clicks:\n"
                                                    << witness_.transcript();
        EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= 3; }));
        ASSERT_NO_FATAL_FAILURE(toggle_off_with(kKeyQ));
        EXPECT_EQ(witness_.releases(1), witness_.presses(1)) << "a button left held";

        // F6 is no shortcut any more: it reaches the focused witness as a plain key, and starts
        // nothing (clicks every 0.1 s would show within the half second).
        witness_.reset();
        ASSERT_TRUE(keyboard_->key(kKeyF6));
        EXPECT_TRUE(Witness::wait_for([&] { return witness_.key_presses(kQtKeyF6) == 1; }))
            << "F6 is still taken by the desktop:\n"
            << witness_.transcript();
        EXPECT_FALSE(Witness::wait_for([&] { return acting(); }, 500ms)) << "F6 still toggles:\n"
                                                                         << witness_.transcript();
        EXPECT_TRUE(program_alive());
    }

    bool program_alive() const { return app_ > 0 && waitpid(app_, nullptr, WNOHANG) == 0; }

    void stop_program() {
        if (app_ > 0) {
            if (waitpid(app_, nullptr, WNOHANG) == 0) {
                kill(app_, SIGKILL);
                waitpid(app_, nullptr, 0);
            }
            app_ = -1;
        }
    }

    Session session_;
    Witness witness_;
    std::unique_ptr<Keyboard> keyboard_;
    std::string compositor_;
    pid_t app_ = -1;
    std::string window_;
    int origin_x_ = 0;
    int origin_y_ = 0;
};

}  // namespace wayland
