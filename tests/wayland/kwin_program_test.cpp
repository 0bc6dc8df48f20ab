// The program on KDE Plasma's compositor (KWin) with its real portals: the hotkey through the
// GlobalShortcuts portal, clicks and key presses through the RemoteDesktop portal, counted in
// a native Wayland program, which X11 input could never reach.

#include "wayland/program.h"

namespace wayland {
namespace {

constexpr int kQtKeyF6 = 0x01000035;
constexpr int kQtKeyE = 0x45;
constexpr int kQtKeyQ = 0x51;

class KwinProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start_session("kwin"));
        ASSERT_NO_FATAL_FAILURE(start_program());
    }

    // Presses the hotkey (or `code`) once to stop, and waits until nothing more comes.
    void toggle_off_with(int code = kKeyF6) {
        ASSERT_TRUE(keyboard_->key(code));
        ASSERT_TRUE(witness_.becomes_quiet(500ms)) << "the second press did not stop it";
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

}  // namespace
}  // namespace wayland
