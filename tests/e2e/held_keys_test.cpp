// Held and stuck keys: the hotkey with modifiers held, a capture while a modifier is down, and
// no synthesized key left down when the program closes mid-repetition.

#include <X11/keysym.h>

#include "app_session.h"

namespace e2e {
namespace {

// Users lose hotkeys to held modifiers in other clickers: F6 with Ctrl or Shift down must
// still start and stop the clicks.
TEST_F(AppTest, F6WithAModifierHeldStillToggles) {
    target_->point_and_focus();
    for (const char* chord : {"ctrl+F6", "shift+F6", "ctrl+shift+F6"}) {
        witness_.reset();
        key(chord);
        EXPECT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 3; }))
            << chord << " must start the clicks";
        key(chord);
        EXPECT_TRUE(becomes_quiet(1, 400ms)) << chord << " must stop the clicks";
    }
}

TEST_F(AppTest, KeyPressedWhileAModifierIsHeldIsCapturedNotTheModifier) {
    // Ctrl is already down when the capture begins, as when a user still holds it.
    run("xdotool keydown ctrl");
    click_face(kHotkeyButton[0], kHotkeyButton[1]);
    ASSERT_TRUE(witness_.wait_for([&] { return black_pixels(150, 198, 70, 14) > 10; }));
    target_->point_and_focus();
    key("q");
    run("xdotool keyup ctrl");
    witness_.reset();
    key("Control_L");
    EXPECT_FALSE(witness_.wait_for([&] { return witness_.button_presses(1) > 0; }, 600ms))
        << "Ctrl must not have become the hotkey";
    key("q");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 3; }))
        << "q, pressed with Ctrl held, is the new hotkey";
    key("q");
    EXPECT_TRUE(becomes_quiet(1, 400ms));
}

// The worker presses Shift and a for every "A"; closing in the middle of that must leave no
// key down on the server. The outside witness sees every press and release.
TEST_F(AppTest, ClosingWhileTypingLeavesNoKeyDown) {
    click_face(kTabKeyboard[0], kTabKeyboard[1]);
    click_face(kKeyEntry[0], kKeyEntry[1]);
    key("ctrl+a");
    type("A");
    click_face(kDelayEntry[0], kDelayEntry[1]);
    key("ctrl+a");
    type("0.001");
    target_->point_and_focus();
    witness_.reset();
    key("F6");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_a) >= 50; }));
    click_face(kCloseGlyph[0], kCloseGlyph[1]);
    EXPECT_TRUE(ended_cleanly(exits_within(app_, 5s)));
    ASSERT_TRUE(witness_.sync());
    const std::map<int, int> left = witness_.keys_left_down();
    std::string listing;
    for (const auto& [keycode, balance] : left)
        listing += " keycode " + std::to_string(keycode) + ": " + std::to_string(balance);
    EXPECT_TRUE(left.empty()) << "presses without releases:" << listing;
    std::printf("[ witness  ] %d presses of a, %d key releases in all, unbalanced keys: %zu\n",
                witness_.key_presses_keysym(XK_a), witness_.key_releases_total(), left.size());
}

}  // namespace
}  // namespace e2e
