// The program on Sway (a wlroots compositor, headless, run as a user of its own): clicks and
// key presses through the compositor's virtual pointer and keyboard, the hotkey bound through
// sway's IPC, all counted in a native Wayland program, which X11 input could never reach.
// Built twice: against the host's sway, and with VELMORA_D13_ROOT against the sway of that
// Debian 13 root with the program installed there, started inside it as the session's user.

#include "wayland/program.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

namespace wayland {
namespace {

constexpr int kQtKeyF6 = 0x01000035;
constexpr int kQtKeyQ = 0x51;

class SwayProgramTest : public ProgramTest {
protected:
    void SetUp() override {
#ifdef VELMORA_D13_ROOT
        if (geteuid() != 0 || access(VELMORA_D13_ROOT VELMORA_EXE, X_OK) != 0) {
            if (getenv("VELMORA_REQUIRE_DEBIAN13") != nullptr)
                FAIL() << "not root, or no program in the Debian 13 root " VELMORA_D13_ROOT;
            GTEST_SKIP() << "these run as root with the program in the Debian 13 root: "
                            "scripts/debian13-root program";
        }
        setenv("WL_ROOT", VELMORA_D13_ROOT, 1);
#endif
        ASSERT_NO_FATAL_FAILURE(start_session("sway"));
        ASSERT_NO_FATAL_FAILURE(start_program());
#ifdef VELMORA_D13_ROOT
        // A session or a program that fell back to the host's would pass every test here
        // against the wrong sway or Qt.
        const std::string socket = getenv("SWAYSOCK") != nullptr ? getenv("SWAYSOCK") : "";
        pid_t sway = -1;
        std::sscanf(socket.substr(socket.rfind('/') + 1).c_str(), "sway-ipc.%*d.%d.sock", &sway);
        ASSERT_TRUE(in_root(sway)) << "sway (" << socket << ") does not run in the root";
        ASSERT_TRUE(in_root(app_)) << "the program does not run in the root";
#endif
    }

#ifdef VELMORA_D13_ROOT
    static bool in_root(pid_t pid) {
        std::error_code error;
        return pid > 0 && std::filesystem::equivalent("/proc/" + std::to_string(pid) + "/root",
                                                      VELMORA_D13_ROOT, error);
    }
#endif

    struct Box {
        int x = 0;
        int y = 0;
        int side = 0;
        bool operator==(const Box&) const = default;
    };
    friend std::ostream& operator<<(std::ostream& out, const Box& box) {
        return out << box.side << " at " << box.x << ", " << box.y;
    }
    // Where X11 has the widget's window now.
    Box box() const {
        Box found;
        int height = 0;
        std::sscanf(run("xdotool getwindowgeometry --shell " + window_).c_str(),
                    "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &found.x, &found.y, &found.side,
                    &height);
        return found;
    }
    // The output's pixel at (`x`, `y`) as sway shows it, as "srgb(R,G,B)".
    static std::string screen_pixel(int x, int y) {
        return run("grim -g '" + std::to_string(x) + "," + std::to_string(y) +
                   " 1x1' - | convert - -format '%[pixel:p{0,0}]' info:");
    }
    // Whether the output shows the accent anywhere in the box at (`x`, `y`).
    static bool screen_shows_accent(int x, int y, int width, int height) {
        return run("grim -g '" + std::to_string(x) + "," + std::to_string(y) + " " +
                   std::to_string(width) + "x" + std::to_string(height) +
                   "' - | convert - -format %c histogram:info: | grep -ci ff4d00") != "0";
    }
    // The witness's background, what lies behind every see-through part of the widget.
    static constexpr const char* kWitnessGrey = "srgb(40,40,40)";

    // Whether sway's own tree has a window at `x` too: X11 and sway could disagree.
    static bool sway_has_window_at_x(int x) {
        return run("swaymsg -t get_tree | grep -c '\"x\": " + std::to_string(x) + ",'") != "0";
    }

    // Replaces the target key's text with `text`, typed through the compositor: the harness's
    // keyboard has a US layout, so a character on no key of it comes on a spare key.
    void set_target_key(const std::string& text) {
        // The keymap first, so that XWayland has it with the focus, long before the key.
        ASSERT_TRUE(keyboard_->send("keymap " + text));
        click_face_for_keys(e2e::kKeyEntry);
        ASSERT_TRUE(keyboard_->send("down " + std::to_string(kKeyLeftCtrl)));
        ASSERT_TRUE(keyboard_->key(kKeyA));
        ASSERT_TRUE(keyboard_->send("up " + std::to_string(kKeyLeftCtrl)));
        ASSERT_TRUE(keyboard_->send("type " + text));
        focus_witness();
    }

#ifdef VELMORA_D13_ROOT
    // As the session's user (WL_USER, UID:GID), whom sway's XWayland admits; chroot becomes
    // the program by exec, so the process is the program's.
    std::vector<std::string> program_command() const override {
        const char* user = getenv("WL_USER");
        return {"chroot", std::string("--userspec=") + (user != nullptr ? user : ""),
                VELMORA_D13_ROOT, VELMORA_EXE};
    }
#endif
};

struct RateCase {
    const char* delay;
    int clicks;  // to see before stopping
    const char* name;
};
void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class SwayClickTest : public SwayProgramTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SwayClickTest, HotkeyStartsClicksInAWaylandProgramAndASecondPressStopsThem) {
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, GetParam().delay));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "F6 never started clicks:\n"
                                                  << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= GetParam().clicks; }, 20s));
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    const int stopped_at = witness_.presses(1);
    EXPECT_GE(stopped_at, GetParam().clicks);
    EXPECT_EQ(witness_.releases(1), stopped_at) << "a button left held";
    EXPECT_EQ(witness_.presses(3), 0) << "Mouse L clicks the left button only";
    EXPECT_EQ(witness_.key_presses(kQtKeyF6), 0) << "sway gave F6 to the program alone";
    EXPECT_TRUE(program_alive());
    if (HasFailure())
        ADD_FAILURE() << "the witness saw:\n" << witness_.transcript();
}

INSTANTIATE_TEST_SUITE_P(Delays, SwayClickTest,
                         ::testing::Values(RateCase{"0.1", 5, "Tenth"},
                                           RateCase{"0.001", 300, "Thousandth"}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::string("Delay") + info.param.name;
                         });

TEST_F(SwayProgramTest, MouseRClicksTheRightButton) {
    ASSERT_FALSE(face_shows(e2e::kTabMouseRPad, 0xff4d00)) << "Mouse R selected from the start";
    press_face(e2e::kTabMouseR);
    // Taken before the pointer moves on: a press that left at once was at times not the tab's.
    EXPECT_TRUE(Witness::wait_for([&] { return face_shows(e2e::kTabMouseRPad, 0xff4d00); }))
        << "the Mouse R tab never showed itself selected";
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(3) >= 3; }))
        << witness_.transcript();
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    EXPECT_EQ(witness_.releases(3), witness_.presses(3)) << "a button left held";
    EXPECT_EQ(witness_.presses(1), 0) << witness_.transcript();
}

struct TypeCase {
    const char* text;
    const char* name;
};
void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << c.name;
}

class SwayTypeTest : public SwayProgramTest, public ::testing::WithParamInterface<TypeCase> {};

// "ж" and "€" are on no key of the seat's (US) layout: they reach the program all the same.
TEST_P(SwayTypeTest, KeyboardModeTypesTheTargetKeyIntoAWaylandProgram) {
    const std::string text = GetParam().text;
    if (text != "e") {
        ASSERT_NO_FATAL_FAILURE(set_target_key(text));
    }
    ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
    const auto typing = [&] { return witness_.typed(text) > 0; };
    ASSERT_TRUE(Witness::wait_for(
        [&] {
            const int plain = witness_.key_presses(kQtKeyF6);
            keyboard_->key(kKeyF6);
            Witness::wait_for([&] { return typing() || witness_.key_presses(kQtKeyF6) > plain; },
                              3s);
            return typing();
        },
        10s))
        << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.typed(text) >= 5; }));
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    EXPECT_GE(witness_.typed(text), 5);
    EXPECT_EQ(witness_.count_kind("key"), witness_.typed(text)) << witness_.transcript();
    EXPECT_EQ(witness_.count_kind("keyup"), witness_.count_kind("key")) << "a key left held";
    EXPECT_EQ(witness_.presses(1), 0) << "no clicks in Keyboard mode";
}

INSTANTIATE_TEST_SUITE_P(Characters, SwayTypeTest,
                         ::testing::Values(TypeCase{"e", "Latin"}, TypeCase{"ж", "Cyrillic"},
                                           TypeCase{"€", "Euro"}),
                         [](const ::testing::TestParamInfo<TypeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SwayProgramTest, CapturedQBecomesTheHotkeyAndF6NoLongerToggles) {
    capture_q_and_see_that_f6_no_longer_toggles();
}

// A run killed while q was its hotkey left q bound to nothing in sway; the next run takes it
// back, so q types again, and binds F6 anew.
TEST_F(SwayProgramTest, ABindingLeftByAKilledRunIsTakenBackAtTheNextStart) {
    click_face_for_keys(e2e::kHotkeyButton);
    ASSERT_TRUE(Witness::wait_for([&] { return capture_waits(); }));
    ASSERT_TRUE(keyboard_->key(kKeyQ));
    ASSERT_TRUE(Witness::wait_for([&] { return !capture_waits(); }));
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    // Bound once q no longer reaches the witness.
    ASSERT_TRUE(Witness::wait_for(
        [&] {
            witness_.reset();
            keyboard_->key(kKeyQ);
            return !Witness::wait_for([&] { return witness_.key_presses(kQtKeyQ) > 0; }, 300ms);
        },
        10s))
        << "q never became sway's binding";
    stop_program();  // SIGKILL: nothing taken back
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "the new run's F6 never started clicks";
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    witness_.reset();
    ASSERT_TRUE(keyboard_->key(kKeyQ));
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.key_presses(kQtKeyQ) == 1; }))
        << "q is still bound to the killed run's nop:\n"
        << witness_.transcript();
}

// Sway has no minimising and no taskbar: the dash hides the widget in sway's scratchpad, from
// which sway's own command brings it back.
TEST_F(SwayProgramTest, TheDashHidesTheWidgetInTheScratchpad) {
    const std::string where =
        "swaymsg -t get_tree | python3 -c 'import json, sys\n"
        "def find(node, scratch):\n"
        "    scratch = scratch or node.get(\"name\") == \"__i3_scratch\"\n"
        "    if node.get(\"pid\") == " +
        std::to_string(app_) +
        ":\n"
        "        print(\"scratchpad\" if scratch else \"visible\" if node.get(\"visible\") "
        "else \"hidden\")\n"
        "    for child in node.get(\"nodes\", []) + node.get(\"floating_nodes\", []):\n"
        "        find(child, scratch)\n"
        "find(json.load(sys.stdin), False)'";
    ASSERT_EQ(run(where), "visible");
    press_face(e2e::kMinGlyph);
    EXPECT_TRUE(Witness::wait_for([&] { return run(where) == "scratchpad"; }))
        << "the dash left the widget " << run(where);
    run("swaymsg '[pid=" + std::to_string(app_) + "] scratchpad show' >/dev/null");
    EXPECT_TRUE(Witness::wait_for([&] { return run(where) == "visible"; }))
        << "sway did not bring it back: " << run(where);
    EXPECT_TRUE(program_alive());
}

// Sway answers an X11 program's own moves by centring the window again: a drag on the unpinned
// disc is sway's own move, and the pointer still lands on the controls where they now are.
TEST_F(SwayProgramTest, DraggingTheUnpinnedDiscMovesTheWidget) {
    press_face(e2e::kPinGlyph);  // unpinned: the disc can be dragged
    const Box from = box();
    ASSERT_TRUE(keyboard_->send("moveto " + std::to_string(from.x + 60) + " " +
                                std::to_string(from.y + 150)));
    ASSERT_TRUE(keyboard_->send("press " + std::to_string(kButtonLeft)));
    // Sway takes the drag over a moment after the program asks, as a person would see: the
    // steps made before it did are the pointer's alone.
    int steps = 0;
    while (box() == from && steps < 5) {
        ASSERT_TRUE(keyboard_->send("move -30 -15"));
        ++steps;
        Witness::wait_for([&] { return box() != from; }, 300ms);
    }
    const Box taken = box();
    ASSERT_NE(taken, from) << "sway never moved the widget with the pointer";
    // From then on the widget follows the pointer exactly.
    for (int step = 0; step < 8; ++step)
        ASSERT_TRUE(keyboard_->send("move -30 -15"));
    ASSERT_TRUE(keyboard_->send("release " + std::to_string(kButtonLeft)));
    const Box to{taken.x - 240, taken.y - 120, taken.side};
    EXPECT_TRUE(Witness::wait_for([&] { return box() == to; }))
        << "the widget is " << box() << " after a drag of (-240, -120) from " << taken;
    EXPECT_TRUE(sway_has_window_at_x(to.x)) << "sway does not have the widget where X11 has it";

    // Where it is now, a click on the Keyboard tab selects it.
    origin_x_ = box().x;
    origin_y_ = box().y;
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
}

// Sway centres a floating window whenever it is resized: a resize by the glyph still ends about
// the widget's own centre, wherever it stands, in X11 and in sway's tree alike.
TEST_F(SwayProgramTest, TheResizeGlyphResizesAboutTheWidgetsCentre) {
    press_face(e2e::kPinGlyph);  // unpinned: the glyph shows
    // Away from the middle of the output, where sway's centring would put it too.
    run("swaymsg '[pid=" + std::to_string(app_) + "] move position 100 100' >/dev/null");
    ASSERT_TRUE(Witness::wait_for([&] {
        return box() == Box{100, 100, 300};
    })) << "sway did not move the widget: it is "
        << box();
    // The glyph lies 125 below the centre (250, 250); a release 100 below it gives 300 × 100 / 125.
    ASSERT_TRUE(keyboard_->send("moveto 250 375"));
    ASSERT_TRUE(keyboard_->send("press " + std::to_string(kButtonLeft)));
    ASSERT_TRUE(keyboard_->send("moveto 250 360"));
    ASSERT_TRUE(keyboard_->send("moveto 250 350"));
    // The ghost, a dashed circle of side 240 at (130, 130), shows before the release. Its left
    // edge crosses the widget's face, which shows no accent there; outside the circle it is
    // see-through, here over the widget's own see-through corner.
    EXPECT_TRUE(Witness::wait_for([] { return screen_shows_accent(138, 240, 8, 20); }))
        << "no ghost shows";
    EXPECT_EQ(screen_pixel(133, 133), kWitnessGrey) << "the ghost's corner hides what lies behind";
    ASSERT_TRUE(keyboard_->send("release " + std::to_string(kButtonLeft)));
    const Box about_centre{130, 130, 240};
    EXPECT_TRUE(Witness::wait_for([&] { return box() == about_centre; }))
        << "the widget is " << box() << ", not " << about_centre;
    EXPECT_TRUE(sway_has_window_at_x(about_centre.x))
        << "sway does not have the widget where X11 has it";
    // Still there a moment later: sway's own centring never comes after the place.
    EXPECT_FALSE(Witness::wait_for([&] { return box() != about_centre; }, 500ms))
        << "the widget moved on to " << box();
}

// XWayland on sway makes nothing of the X shape, neither a visible nor an input region: the
// corners around the disc are see-through by their alpha alone, and still take their presses.
TEST_F(SwayProgramTest, TheCornersShowWhatLiesBehindYetTakeTheirPresses) {
    ASSERT_NO_FATAL_FAILURE(corners_show_what_lies_behind());
    corners_take_presses(false);
}

struct CloseCase {
    bool keyboard;
    const char* name;
};
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class SwayCloseTest : public SwayProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(SwayCloseTest, TheCrossEndsTheProgramWhileItRunsAndLeavesNothingHeld) {
    if (GetParam().keyboard) {
        ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
    }
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();
    press_face(e2e::kCloseGlyph);
    EXPECT_TRUE(Witness::wait_for([&] { return !program_alive(); }, 10s))
        << "the cross did not end the program";
    ASSERT_TRUE(witness_.becomes_quiet(300ms));
    EXPECT_EQ(witness_.releases(1), witness_.presses(1)) << "a button left held";
    EXPECT_EQ(witness_.count_kind("keyup"), witness_.count_kind("key")) << "a key left held";
    EXPECT_GT(witness_.presses(1) + witness_.count_kind("key"), 0) << "it never acted";
}

INSTANTIATE_TEST_SUITE_P(Modes, SwayCloseTest,
                         ::testing::Values(CloseCase{false, "Clicking"}, CloseCase{true, "Typing"}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wayland
