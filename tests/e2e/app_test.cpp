// The real program on a real X server with a window manager, driven by real X input and
// watched from outside.

#include <X11/keysym.h>

#include "app_session.h"

namespace e2e {
namespace {

TEST_F(AppTest, ShowsOneWindowTitledAutoClicker300By300) {
    EXPECT_EQ(windows_titled("Auto Clicker").size(), 1u);
    const auto g = geometry(window_);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 300);
    EXPECT_EQ(g->height, 300);
}

TEST_F(AppTest, F6InAnotherWindowClicksAtTheDelayAndF6Stops) {
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 8; }));
    key("F6");
    const int at_stop = presses(1);
    EXPECT_TRUE(becomes_quiet(1, 600ms)) << "F6 must stop the clicks";
    EXPECT_LE(presses(1) - at_stop, 1) << "only a click already under way may still land";
    EXPECT_NEAR(median_gap(1), 0.1, 0.04) << "default delay 0.1 s";
}

TEST_F(AppTest, KeyboardTabMakesTheWorkerPressE) {
    click_face(kTabKeyboard[0], kTabKeyboard[1]);
    // The tab's press reaches the program on another connection than F6 does, and a busy
    // program may take F6 first; a user presses F6 once the tab shows taken, and so does this.
    ASSERT_TRUE(witness_.wait_for(
        [&] {
            return pixel_is(kTabKeyboardPad[0], kTabKeyboardPad[1], {0xff, 0x4d, 0x00});
        },
        15s))
        << "the Keyboard tab never showed taken";
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_e) >= 3; }));
    key("F6");
    EXPECT_EQ(presses(1), 0) << "no mouse clicks in keyboard mode";
}

TEST_F(AppTest, CapturedKeyBecomesTheHotkeyAndF6NoLongerToggles) {
    click_face(kHotkeyButton[0], kHotkeyButton[1]);
    // The button waits for a key once it shows black text on the accent ("[ PRESS ANY KEY ]");
    // a key pressed before that would not be captured.
    ASSERT_TRUE(witness_.wait_for([&] { return black_pixels(150, 198, 70, 14) > 10; }));
    target_->point_and_focus();
    key("q");
    witness_.reset();
    key("F6");
    EXPECT_FALSE(witness_.wait_for([&] { return witness_.button_presses(1) > 0; }, 600ms))
        << "F6 is no longer the hotkey";
    key("q");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 3; }));
    key("q");
}

TEST_F(AppTest, TypedDelayChangesTheRate) {
    click_face(kDelayEntry[0], kDelayEntry[1]);
    key("ctrl+a");
    type("0.3");
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 5; }, 10s));
    key("F6");
    EXPECT_NEAR(median_gap(1), 0.3, 0.06);
}

TEST_F(AppTest, CloseGlyphEndsTheProgramAtOnceWhileClicking) {
    // Right clicks, so that the clicks that land on the face while the pointer travels to the
    // close glyph press nothing there.
    click_face(kTabMouseR[0], kTabMouseR[1]);
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(3) >= 3; }));
    click_face(kCloseGlyph[0], kCloseGlyph[1]);
    const auto status = exits_within(app_, 2s);
    ASSERT_TRUE(status) << "the close glyph must end the process at once";
    EXPECT_TRUE(ended_cleanly(status));
    const int after_exit = presses(3);
    EXPECT_FALSE(witness_.wait_for([&] { return witness_.button_presses(3) > after_exit; }, 500ms));
}

TEST_F(AppTest, SecondStartReplacesTheFirstButLeavesAForeignWindow) {
    const pid_t foreign = spawn({"xmessage", "-title", "Auto Clicker", "not ours"});
    spawned_.push_back(foreign);
    ASSERT_GT(foreign, 0);
    ASSERT_TRUE(witness_.wait_for([] { return windows_titled("Auto Clicker").size() >= 2; }));

    const pid_t second = start_app();
    EXPECT_TRUE(ended_cleanly(exits_within(app_, 5s))) << "the first copy must close";
    EXPECT_TRUE(wait_for_window(second));
    EXPECT_EQ(waitpid(foreign, nullptr, WNOHANG), 0) << "another program's window stays";
    EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0);
}

}  // namespace
}  // namespace e2e
