// The program on KDE Plasma's compositor (KWin) with its real portals: the hotkey through the
// GlobalShortcuts portal, clicks and key presses through the RemoteDesktop portal, counted in
// a native Wayland program, which X11 input could never reach.

#include "wayland/program.h"

namespace wayland {
namespace {

constexpr int kQtKeyF6 = 0x01000035;
constexpr int kQtKeyE = 0x45;

class KwinProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_session("kwin"));
        ASSERT_NO_FATAL_FAILURE(start_program());
    }
};

struct RateCase {
    const char* delay;
    int clicks;  // to see before stopping
};

class KwinClickTest : public KwinProgramTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(KwinClickTest, HotkeyStartsClicksInAWaylandProgramAndASecondPressStopsThem) {
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, GetParam().delay));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "F6 never started clicks:\n"
                                                  << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= GetParam().clicks; }, 20s));
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    const int stopped_at = witness_.presses(1);
    EXPECT_GE(stopped_at, GetParam().clicks);
    EXPECT_EQ(witness_.releases(1), stopped_at) << "a button left held";
    EXPECT_EQ(witness_.presses(3), 0) << "Mouse L clicks the left button only";
    EXPECT_EQ(witness_.key_presses(kQtKeyF6), 0) << "the desktop gave F6 to the program alone";
    EXPECT_TRUE(program_alive());
    if (HasFailure())
        ADD_FAILURE() << "the witness saw:\n" << witness_.transcript();
}

INSTANTIATE_TEST_SUITE_P(Delays, KwinClickTest,
                         ::testing::Values(RateCase{"0.1", 5}, RateCase{"0.001", 300}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                             return std::string("Delay") + (std::string(info.param.delay) == "0.1"
                                                                ? "Tenth"
                                                                : "Thousandth");
                         });

TEST_F(KwinProgramTest, KeyboardModeTypesTheTargetKeyIntoAWaylandProgram) {
    ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, "0.05"));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.typed("e") >= 5; }));
    ASSERT_NO_FATAL_FAILURE(toggle_off_with());
    EXPECT_GE(witness_.typed("e"), 5);
    EXPECT_EQ(witness_.count_kind("key"), witness_.typed("e")) << witness_.transcript();
    // (The release of F6 comes to the focused window: the desktop takes only its press.)
    EXPECT_EQ(witness_.key_releases(kQtKeyE), witness_.typed("e")) << "a key left held";
    EXPECT_EQ(witness_.presses(1), 0) << "no clicks in Keyboard mode";
}

TEST_F(KwinProgramTest, CapturedQBecomesTheHotkeyAndF6NoLongerToggles) {
    capture_q_and_see_that_f6_no_longer_toggles();
}

// KWin 5.27 shows the corners see-through (by the X shape, and by the window's alpha), but
// with Debian 12's XWayland (22.1) it makes no input region of the X shape: the widget's
// surface keeps the pointer over its corners, and their presses reach no window. Measured: an
// input shape of the program's own, even an empty one, changes nothing.
TEST_F(KwinProgramTest, TheCornersShowWhatLiesBehindYetTakeTheirPresses) {
    ASSERT_NO_FATAL_FAILURE(corners_show_what_lies_behind());
    corners_take_presses(false);
}

}  // namespace
}  // namespace wayland
