// The XInput2 key listener, fed by keys that another client injects and by the keyboard
// controller.

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/input.h"
#include "support/display.h"
#include "support/xi2_witness.h"
#include "x_client.h"

namespace {

using platform::Key;

// Each test starts the listener itself, since some need a handler of their own. The handler adds
// to the keys while the test's thread polls them, so both sides go through the mutex.
class X11KeyListener : public testing::Test {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        display_ = xtest::open();
        ASSERT_TRUE(display_);
        const Window target = xtest::make_window(display_.get(), {.wm_class = "x11-tests"});
        // The pointer and the focus go to a window of the test's own, so the injected keys are not
        // typed into another client.
        XWarpPointer(display_.get(), None, target, 0, 0, 0, 0, 50, 50);
        XSetInputFocus(display_.get(), target, RevertToPointerRoot, CurrentTime);
        // Caps Lock is state of the server and outlives a test; left on, it would turn the
        // expected q into Q.
        xtest::set_caps_lock(display_.get(), false);
        ASSERT_TRUE(witness_.start());
        listener_ = platform::make_key_listener();
    }

    void TearDown() override {
        // TearDown also runs when SetUp ended early, so the listener and the display may still be
        // null.
        if (listener_) {
            // The stop must come before the members are destroyed: the keys and the mutex are
            // declared after the listener and so go first, while a running handler would still use
            // them.
            listener_->stop();
        }
        if (display_) {
            xtest::set_caps_lock(display_.get(), false);
        }
    }

    void start() {
        listener_->start([this](const Key& key) {
            std::lock_guard lock(mutex_);
            keys_.push_back(key);
        });
    }

    // Returns a copy made under the lock, so a test can index the result while more keys arrive.
    std::vector<Key> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }

    // Waits for the listener to report `count` keys in all.
    bool await_keys(std::size_t count) {
        // True from `count` keys upwards, so a test that allows no extra key compares the size
        // afterwards.
        return xtest::eventually([&] { return keys().size() >= count; });
    }

    xtest::DisplayPtr display_;
    testsupport::Xi2Witness witness_;
    std::unique_ptr<platform::KeyListener> listener_;
    mutable std::mutex mutex_;
    std::vector<Key> keys_;
};

TEST_F(X11KeyListener, AnF6FromAnotherClientIsTheStartingHotkey) {
    start();
    xtest::tap(display_.get(), XK_F6);
    ASSERT_TRUE(await_keys(1));
    const Key key = keys().front();
    EXPECT_EQ(key, platform::f6_key());
    EXPECT_EQ(key.name, "f6");
    EXPECT_FALSE(key.character);
    // A press is reported once: releases are not reported.
    ASSERT_TRUE(witness_.sync());
    EXPECT_EQ(keys().size(), 1u);
}

TEST_F(X11KeyListener, CapsLockChangesTheCharacterButNotTheKey) {
    start();
    xtest::tap(display_.get(), XK_q);
    ASSERT_TRUE(await_keys(1));
    xtest::set_caps_lock(display_.get(), true);
    xtest::tap(display_.get(), XK_q);
    ASSERT_TRUE(await_keys(2));
    const Key plain = keys()[0];
    const Key capital = keys()[1];
    EXPECT_EQ(plain.character, U'q');
    EXPECT_EQ(capital.character, U'Q');
    // Equality leaves the character out: q and Q differ in it, yet are the same key, so a hotkey
    // still matches with Caps Lock on.
    EXPECT_EQ(plain, capital);
    EXPECT_EQ(plain.code, static_cast<std::uint32_t>(XK_q));
    EXPECT_TRUE(plain.name.empty());
}

TEST_F(X11KeyListener, ReportsModifiersAndTheCharacterTheyMake) {
    start();
    const KeyCode shift = XKeysymToKeycode(display_.get(), XK_Shift_L);
    const KeyCode e = XKeysymToKeycode(display_.get(), XK_e);
    XTestFakeKeyEvent(display_.get(), shift, True, CurrentTime);
    XTestFakeKeyEvent(display_.get(), e, True, CurrentTime);
    XTestFakeKeyEvent(display_.get(), e, False, CurrentTime);
    XTestFakeKeyEvent(display_.get(), shift, False, CurrentTime);
    xtest::tap(display_.get(), XK_e);
    xtest::tap(display_.get(), XK_Escape);
    // Four presses in order: Shift, e under Shift, e alone, Escape. A reported release would shift
    // these indexes.
    ASSERT_TRUE(await_keys(4));
    const auto reported = keys();
    EXPECT_EQ(reported[0].name, "shift_l");
    EXPECT_FALSE(reported[0].character);
    EXPECT_EQ(reported[1].character, U'E');
    EXPECT_EQ(reported[2].character, U'e');
    EXPECT_EQ(reported[1], reported[2]);
    EXPECT_EQ(reported[3].name, "esc");
}

TEST_F(X11KeyListener, SeesTheKeyboardControllersKeysIncludingBorrowedKeycodes) {
    start();
    const auto keyboard = platform::make_keyboard_controller();
    for (const char32_t character : {U'E', U'é', U'ж'}) {
        keyboard->press(character);
        keyboard->release(character);
    }
    // E comes with its Shift.
    ASSERT_TRUE(await_keys(4));
    const auto reported = keys();
    EXPECT_EQ(reported[0].name, "shift_l");
    EXPECT_EQ(reported[1].character, U'E');
    EXPECT_EQ(reported[2].character, U'é');
    // The code is the keysym, not the keycode, which for a borrowed key is only on loan.
    EXPECT_EQ(reported[2].code, static_cast<std::uint32_t>(XK_eacute));
    EXPECT_EQ(reported[3].character, U'ж');
}

TEST_F(X11KeyListener, StopIsPromptIdempotentAndEndsReporting) {
    start();
    xtest::tap(display_.get(), XK_a);
    ASSERT_TRUE(await_keys(1));
    const auto begin = std::chrono::steady_clock::now();
    listener_->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    listener_->stop();
    xtest::tap(display_.get(), XK_a);
    // The witness counts both taps, one before the stop and one after. Its second press shows that
    // the server handled the key the listener must not report.
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_a) == 2; }));
    EXPECT_EQ(keys().size(), 1u);
    listener_.reset();  // the destructor's stop after an explicit one
}

TEST_F(X11KeyListener, StopBeforeStartAndDestroyWhileRunningAreSafe) {
    listener_->stop();
    auto other = platform::make_key_listener();
    // Never stopped explicitly: the destructor alone has to end a running listener.
    other->start([](const Key&) {});
    other.reset();
}

TEST_F(X11KeyListener, AFailingHandlerDoesNotEndTheListening) {
    listener_->start([this](const Key& key) {
        {
            std::lock_guard lock(mutex_);
            keys_.push_back(key);
        }
        // The key is recorded before the throw, so the arrival of b shows that the exception from
        // a did not end the listening.
        throw std::runtime_error("handler failure");
    });
    xtest::tap(display_.get(), XK_a);
    xtest::tap(display_.get(), XK_b);
    ASSERT_TRUE(await_keys(2));
    EXPECT_EQ(keys()[1].character, U'b');
}

TEST_F(X11KeyListener, TheHandlerMayStopTheListener) {
    listener_->start([this](const Key& key) {
        // Stopping from inside the handler must not wait for that same handler to return, or it
        // would deadlock. It comes before the key is recorded, so once the test sees a, the stop
        // has already returned and b is sent after it.
        listener_->stop();
        std::lock_guard lock(mutex_);
        keys_.push_back(key);
    });
    xtest::tap(display_.get(), XK_a);
    ASSERT_TRUE(await_keys(1));
    xtest::tap(display_.get(), XK_b);
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.key_presses_keysym(XK_b) == 1; }));
    listener_.reset();
    EXPECT_EQ(keys().size(), 1u);
}

}  // namespace
