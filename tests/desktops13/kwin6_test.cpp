// The program on KDE Plasma 6's compositor (KWin 6.3) with its real portals and dialogs: the
// "Remote control requested" dialog answered through accessibility as a person would, the
// hotkey through the GlobalShortcuts portal, the clicks and keys counted in a native Wayland
// program.

#include "desktops13/today.h"

namespace today {
namespace {

constexpr const char* kAsks = "Remote control requested";

class Kwin6Test : public TodayTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start_desktop("kwin")); }

    // The user's earlier answer, as the KDE portal keeps it: remote control granted to the
    // program, so that no dialog asks.
    static void grant_in_advance() {
        ASSERT_EQ(run("gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
                      "--object-path /org/freedesktop/impl/portal/PermissionStore --method "
                      "org.freedesktop.impl.portal.PermissionStore.SetPermission kde-authorized "
                      "true remote-desktop " VELMORA_APP_ID " \"['yes']\" >/dev/null && echo ok"),
                  "ok");
    }
};

TEST_F(Kwin6Test, FirstStartAsksOnceAndAnsweredF6ClicksAndTheNextStartAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(dialog({"shown", kAsks})) << "no consent dialog at the first start\n"
                                          << dialog_log();
    // F6 while the dialog waits: nothing can be sent yet, and the face must not claim it is.
    ASSERT_TRUE(keyboard_->key(kKeyF6));
    EXPECT_TRUE(dialog({"shown", kWaitingText})) << dialog_log();
    EXPECT_FALSE(face_shows(e2e::kStatusBox, kRunningLook)) << "RUNNING while the dialog waits";
    EXPECT_FALSE(acting());
    ASSERT_TRUE(dialog({"tick", "Allow restoring on future sessions", "press", "Share"}))
        << dialog_log();
    // The user asked for clicks while the dialog waited: they come once it is answered.
    ASSERT_NO_FATAL_FAILURE(focus_witness());
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= 3; }, 10s))
        << "no clicks after Share although F6 was pressed:\n"
        << witness_.transcript();
    stop_and_count_after();

    const Figures tenth = clicks_at("0.1", 20, "kwin6");
    EXPECT_GT(tenth.rate, 0);
    const Figures thousandth = clicks_at("0.001", 1000, "kwin6");
    EXPECT_GT(thousandth.rate, 0);
    ASSERT_FALSE(HasFailure());

    // The next start: the answer was kept, so nothing asks and F6 clicks at once.
    quit_program();
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "F6 never started clicks at the second start";
    EXPECT_TRUE(dialog({"absent", kAsks, "0"})) << "the second start asked again\n" << dialog_log();
    stop_and_count_after();
    EXPECT_TRUE(program_alive());
}

TEST_F(Kwin6Test, KeyboardModeTypesTheTargetKey) {
    ASSERT_NO_FATAL_FAILURE(grant_in_advance());
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(select_keyboard_mode());
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, "0.01"));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();
    EXPECT_TRUE(Witness::wait_for([&] { return witness_.typed("e") >= 50; }));
    stop_and_count_after();
    EXPECT_EQ(witness_.count_kind("key"), witness_.typed("e")) << witness_.transcript();
    EXPECT_EQ(witness_.key_releases(kQtKeyE), witness_.typed("e")) << "a key left held";
    EXPECT_EQ(witness_.presses(1), 0) << "no clicks in Keyboard mode";
}

TEST_F(Kwin6Test, RefusedDialogShowsNoInputAndSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_TRUE(dialog({"shown", kAsks, "press", "Cancel"})) << dialog_log();
    expect_refusal_shown_and_f6_asking_again(kAsks);
}

// KWin 6.3 with XWayland 24.1 keeps the pointer over the corners, as 5.27 did: their presses
// reach no window. (What the corners show is not judged here: headless, with software
// compositing, this KWin offers no org.kde.KWin.ScreenShot2.)
TEST_F(Kwin6Test, TheCornersTakeTheirPresses) {
    ASSERT_NO_FATAL_FAILURE(grant_in_advance());
    ASSERT_NO_FATAL_FAILURE(start_program());
    corners_take_presses(false);
}

}  // namespace
}  // namespace today
