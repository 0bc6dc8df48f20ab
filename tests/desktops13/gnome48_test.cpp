// The program on GNOME 48 (gnome-shell, which holds the global shortcuts) with its real portals
// and dialogs: the "Remote Desktop" consent and the "Add Keyboard Shortcuts" dialog of
// gnome-control-center, answered through accessibility as a person would; F6 itself (not only
// the "toggle" action) toggles; the clicks and keys counted in a native Wayland program.

#include "desktops13/today.h"

namespace today {
namespace {

constexpr const char* kAsksInput = "Allow Remote Interaction";
constexpr const char* kAsksShortcut = "Add Keyboard Shortcuts";

class Gnome48Test : public TodayTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_desktop("gnome-shell")); }

    // Presses F6 with the witness focused until the desktop takes it as the program's shortcut:
    // GNOME's shell applies a shortcut a moment after its dialog's Add (a press right after it
    // was seen to reach the focused window, the next one a second later to be taken), so until
    // then the press comes to the witness as a plain key. The press that was taken switched the
    // program on.
    bool press_f6_until_taken() {
        return Witness::wait_for(
            [&] {
                const int plain = witness_.key_presses(kQtKeyF6);
                return keyboard_->key(kKeyF6) &&
                       !Witness::wait_for([&] { return witness_.key_presses(kQtKeyF6) > plain; },
                                          500ms);
            },
            10s);
    }

    // The first start's two dialogs, answered yes: the shortcut's Add, the input's tick and
    // Share (with the window's own "remember" left as GNOME sets it).
    void answer_both() {
        ASSERT_TRUE(dialog({"shown", kAsksShortcut, "press", "Add"}))
            << "no shortcut dialog at the first start\n"
            << dialog_log();
        ASSERT_TRUE(dialog({"shown", kAsksInput, "tick", kAsksInput, "press", "Share"}))
            << dialog_log();
        ASSERT_NO_FATAL_FAILURE(focus_witness());
    }
};

TEST_F(Gnome48Test, FirstStartAsksOnceAndAnsweredF6ClicksAndTheNextStartAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(dialog({"shown", kAsksShortcut, "press", "Add"}))
        << "no shortcut dialog at the first start\n"
        << dialog_log();
    // Ticked while the dialog has the focus: GTK's check box was seen to ignore the request
    // while another window had it.
    ASSERT_TRUE(dialog({"shown", kAsksInput, "tick", kAsksInput}))
        << "no consent dialog at the first start\n"
        << dialog_log();
    // F6, now GNOME's shortcut for the program, while the input dialog waits: the face must not
    // claim that clicks are going out. (The witness takes the focus beside the dialog.)
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    ASSERT_TRUE(press_f6_until_taken()) << "F6 never became GNOME's shortcut for the program:\n"
                                        << witness_.transcript();
    EXPECT_TRUE(dialog({"shown", kWaitingText})) << dialog_log();
    EXPECT_FALSE(face_shows(e2e::kStatusBox, kRunningLook)) << "RUNNING while the dialog waits";
    EXPECT_FALSE(acting());
    ASSERT_TRUE(dialog({"press", "Share"})) << dialog_log();
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= 3; }, 10s))
        << "no clicks after Share although F6 was pressed:\n"
        << witness_.transcript();
    stop_and_count_after();

    const Figures tenth = clicks_at("0.1", 20, "gnome48");
    EXPECT_GT(tenth.rate, 0);
    const Figures thousandth = clicks_at("0.001", 1000, "gnome48");
    EXPECT_GT(thousandth.rate, 0);
    ASSERT_FALSE(HasFailure());

    quit_program();
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "F6 never started clicks at the second start";
    EXPECT_TRUE(dialog({"absent", kAsksInput, "0", "absent", kAsksShortcut, "0"}))
        << "the second start asked again\n"
        << dialog_log();
    stop_and_count_after();
    EXPECT_TRUE(program_alive());
}

TEST_F(Gnome48Test, KeyboardModeTypesTheTargetKey) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(answer_both());
    ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, "0.01"));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();
    // What came before the desktop took F6 were plain F6 presses (see press_f6_until_taken).
    witness_.reset();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.typed("e") >= 50; }));
    stop_and_count_after();
    EXPECT_EQ(witness_.count_kind("key"), witness_.typed("e")) << witness_.transcript();
    EXPECT_EQ(witness_.key_releases(kQtKeyE), witness_.typed("e")) << "a key left held";
    EXPECT_EQ(witness_.presses(1), 0) << "no clicks in Keyboard mode";
}

TEST_F(Gnome48Test, RefusedDialogShowsNoInputAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(dialog({"shown", kAsksShortcut, "press", "Add"})) << dialog_log();
    ASSERT_TRUE(dialog({"shown", kAsksInput, "within", kAsksInput, "press", "Cancel"}))
        << dialog_log();
    expect_refusal_shown_and_f6_asking_again(kAsksInput);
}

// GNOME 48 with XWayland 24.1: the corners show what lies behind in the shell's own screenshot
// of the output, and their presses go through to the window below. The first start's dialogs
// stay unanswered: they are centred, clear of the widget in the top-left corner.
TEST_F(Gnome48Test, TheCornersShowWhatLiesBehindAndPassPressesThrough) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(corners_show_what_lies_behind());
    corners_take_presses(true);
}

}  // namespace
}  // namespace today
