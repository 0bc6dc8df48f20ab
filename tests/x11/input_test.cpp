// The XTest controllers, checked by an outside witness of the server's input.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "platform/input.h"
#include "support/display.h"
#include "support/xi2_witness.h"
#include "x_client.h"

namespace {

using platform::MouseButton;
using namespace std::chrono_literals;

class X11Input : public testing::Test {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        display_ = xtest::open();
        ASSERT_TRUE(display_);
        // The pointer and the focus go to a window of ours: a right click on the bare desktop
        // would open the window manager's menu, which then takes the keys.
        const Window target = xtest::make_window(display_.get(), {.wm_class = "x11-tests"});
        XWarpPointer(display_.get(), None, target, 0, 0, 0, 0, 50, 50);
        XSetInputFocus(display_.get(), target, RevertToPointerRoot, CurrentTime);
        xtest::set_caps_lock(display_.get(), false);
        original_mapping_ = xtest::keyboard_mapping(display_.get());
        ASSERT_TRUE(witness_.start());
    }

    void TearDown() override {
        if (display_) {
            xtest::set_caps_lock(display_.get(), false);
        }
    }

    // Everything the server processed so far has reached the witness.
    void settle() { ASSERT_TRUE(witness_.sync()); }

    xtest::DisplayPtr display_;
    std::vector<KeySym> original_mapping_;
    testsupport::Xi2Witness witness_;
};

TEST_F(X11Input, ClicksReachTheServerAsTheRightButton) {
    const auto mouse = platform::make_mouse_controller();
    mouse->click(MouseButton::left);
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) == 1; }));
    mouse->click(MouseButton::right);
    mouse->click(MouseButton::right);
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(3) == 2; }));
    settle();
    EXPECT_EQ(witness_.button_presses(1), 1);
    EXPECT_EQ(witness_.button_presses(2), 0);
    EXPECT_EQ(witness_.button_presses(3), 2);
}

struct TypedCase {
    const char* label;
    char32_t character;
    KeySym key;  // level-0 keysym of the key pressed
    bool shift;
    bool caps_lock = false;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.label;
}

class X11Typing : public X11Input, public testing::WithParamInterface<TypedCase> {};

TEST_P(X11Typing, PressesTheKeyWithShiftOnlyWhereNeeded) {
    const TypedCase& c = GetParam();
    xtest::set_caps_lock(display_.get(), c.caps_lock);
    const auto keyboard = platform::make_keyboard_controller();
    keyboard->press(c.character);
    keyboard->release(c.character);
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(c.key) == 1; }));
    settle();
    EXPECT_EQ(witness_.key_presses_keysym(XK_Shift_L), c.shift ? 1 : 0);
    EXPECT_EQ(witness_.events().size(), c.shift ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, X11Typing,
    testing::Values(TypedCase{"letter", U'e', XK_e, false}, TypedCase{"capital", U'E', XK_e, true},
                    TypedCase{"space", U' ', XK_space, false},
                    TypedCase{"shifted_digit_row", U'!', XK_1, true},
                    TypedCase{"capital_with_caps_lock", U'E', XK_e, false, true},
                    TypedCase{"small_with_caps_lock", U'e', XK_e, true, true}),
    [](const testing::TestParamInfo<TypedCase>& info) { return std::string(info.param.label); });

TEST_F(X11Input, CharactersOffTheLayoutAreTypedOnABorrowedKeycodeThatIsGivenBack) {
    auto keyboard = platform::make_keyboard_controller();
    for (const auto& [character, typed] : {std::pair{U'é', XK_eacute}, {U'ж', XK_Cyrillic_zhe}}) {
        // A copy: clang before 16 cannot capture a structured binding in a lambda.
        const auto sym = typed;
        keyboard->press(character);
        keyboard->release(character);
        ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(sym) == 1; }))
            << static_cast<unsigned>(character);
    }
    // Repeating a character reuses its binding.
    keyboard->press(U'é');
    keyboard->release(U'é');
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_eacute) == 2; }));
    settle();
    EXPECT_EQ(witness_.key_presses_keysym(XK_Shift_L), 0);
    EXPECT_EQ(witness_.events().size(), 3u);

    // Left alone, the controller gives the keycodes back by itself.
    EXPECT_TRUE(xtest::eventually(
        [&] { return xtest::keyboard_mapping(display_.get()) == original_mapping_; }));
}

TEST_F(X11Input, DestroyingTheKeyboardGivesBorrowedKeycodesBackAtOnce) {
    auto keyboard = platform::make_keyboard_controller();
    keyboard->press(U'ß');  // not on the us layout
    keyboard->release(U'ß');
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_ssharp) == 1; }));
    EXPECT_NE(xtest::keyboard_mapping(display_.get()), original_mapping_);
    keyboard.reset();
    EXPECT_EQ(xtest::keyboard_mapping(display_.get()), original_mapping_);
}

TEST_F(X11Input, ReleaseUndoesWhatPressDidEvenWhenCapsLockChangesBetween) {
    const auto keyboard = platform::make_keyboard_controller();
    keyboard->press(U'E');  // Shift held
    xtest::set_caps_lock(display_.get(), true);
    keyboard->release(U'E');
    settle();
    // Nothing stays down: the server's key state is all up.
    char keys[32] = {};
    XQueryKeymap(display_.get(), keys);
    EXPECT_EQ(std::string(keys, 32), std::string(32, '\0'));
}

TEST_F(X11Input, UntypeableCharactersAndStrayReleasesDoNothing) {
    const auto keyboard = platform::make_keyboard_controller();
    for (const char32_t character : {char32_t{0xD800}, char32_t{0x110000}, char32_t{0}}) {
        keyboard->press(character);
        keyboard->release(character);
    }
    keyboard->release(U'a');  // never pressed
    settle();
    EXPECT_TRUE(witness_.events().empty());
    EXPECT_EQ(xtest::keyboard_mapping(display_.get()), original_mapping_);
}

// A synchronous grab freezes the device: the events made meanwhile wait inside the server, where
// a round trip does not see them, and reach their target only when the grab lets them go. The
// controllers see their own events come out, as the witness does, and no sooner.
TEST_F(X11Input, DeliveryIsAwaitedThroughAFrozenDevice) {
    for (const bool keys : {false, true}) {
        SCOPED_TRACE(keys ? "keyboard" : "mouse");
        witness_.reset();
        const auto mouse = platform::make_mouse_controller();
        const auto keyboard = platform::make_keyboard_controller();
        platform::Delivery& delivery = keys ? static_cast<platform::Delivery&>(*keyboard) : *mouse;
        const auto act = [&] {
            if (keys) {
                keyboard->press(U'a');
                keyboard->release(U'a');
            } else {
                mouse->click(MouseButton::left);
            }
        };
        const auto delivered = [&] {
            settle();
            return keys ? witness_.key_presses_keysym(XK_a) : witness_.button_presses(1);
        };
        Display* grabber = display_.get();
        // The window manager may hold a grab of its own for a moment after a click (its
        // click-to-focus grab): the grab is tried until it is ours.
        const auto freeze = [&] {
            const Window root = DefaultRootWindow(grabber);
            ASSERT_TRUE(xtest::eventually([&] {
                return (keys ? XGrabKeyboard(grabber, root, False, GrabModeAsync, GrabModeSync,
                                             CurrentTime)
                             : XGrabPointer(grabber, root, False,
                                            ButtonPressMask | ButtonReleaseMask, GrabModeSync,
                                            GrabModeAsync, None, None, CurrentTime)) == GrabSuccess;
            }));
        };
        const auto thaw = [&] {
            if (keys) {
                XUngrabKeyboard(grabber, CurrentTime);
            } else {
                XUngrabPointer(grabber, CurrentTime);
            }
            XFlush(grabber);
        };
        std::atomic<bool> stop{false};

        act();
        EXPECT_TRUE(delivery.await_delivery(10s, stop));
        EXPECT_EQ(delivered(), 1);

        // The first action made while frozen may pass for one the server has not yet got to;
        // once the server has it and holds it back, nothing more may go.
        freeze();
        act();
        delivery.await_delivery(200ms, stop);
        act();
        EXPECT_FALSE(delivery.await_delivery(200ms, stop)) << "nothing came out while frozen";
        EXPECT_EQ(delivered(), 1);
        act();
        auto waiter =
            std::async(std::launch::async, [&] { return delivery.await_delivery(60s, stop); });
        EXPECT_EQ(delivered(), 1);
        thaw();
        EXPECT_TRUE(waiter.get());
        // The server lets the held events go over more than one of its cycles.
        EXPECT_TRUE(witness_.wait_for([&] { return delivered() == 4; }));

        // A stop ends a wait at once, however long it was allowed.
        freeze();
        act();
        act();
        stop = true;
        EXPECT_FALSE(delivery.await_delivery(1h, stop));
        thaw();
        EXPECT_TRUE(witness_.wait_for([&] { return delivered() == 6; }));
    }
}

// F6 reaches the server while a click is still held by a frozen pointer, so the server sends F6
// first. When the click comes out, the worker must not go on to the next one before the key
// listener has handled F6 (and so posted its toggle), however late the listener gets to it.
TEST_F(X11Input, DeliveryWaitsForTheListenerToHandleAKeyPressThatCameFirst) {
    std::atomic<bool> handled{false};
    const auto listener = platform::make_key_listener();
    listener->start([&](const platform::Key& key) {
        if (key == platform::f6_key()) {
            std::this_thread::sleep_for(150ms);  // a listener slow to get to the hotkey
            handled = true;
        }
    });
    const auto mouse = platform::make_mouse_controller();
    std::atomic<bool> stop{false};
    Display* display = display_.get();
    ASSERT_TRUE(xtest::eventually([&] {
        return XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask,
                            GrabModeSync, GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
    }));
    mouse->click(MouseButton::left);
    const KeyCode f6 = XKeysymToKeycode(display, XK_F6);
    XTestFakeKeyEvent(display, f6, True, CurrentTime);
    XTestFakeKeyEvent(display, f6, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses(f6) == 1; }));
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(mouse->await_delivery(10s, stop));
    EXPECT_TRUE(handled) << "the click's delivery was taken before the listener had F6";
    listener->stop();
}

}  // namespace
