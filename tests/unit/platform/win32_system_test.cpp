// The Windows backend against the real system (run under Wine or on a Windows desktop): these
// tests create windows and inject key presses into the desktop's input stream.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/input.h"
#include "platform/shell.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Collects the listener's reports for the test thread.
class KeyInbox {
public:
    KeyListener::Handler handler() {
        return [this](const Key& key) {
            std::lock_guard lock(mutex_);
            keys_.push_back(key);
            arrived_.notify_all();
        };
    }

    // Waits until a key for which `match` holds has arrived.
    template <typename Match>
    bool wait_for(Match match, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            for (const Key& key : keys_) {
                if (match(key))
                    return true;
            }
            return false;
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Key> keys_;
};

void send_virtual_key(WORD vk) {
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

TEST(KeyListener, ReportsInjectedPressesOfKeysAndCharacters) {
    KeyInbox inbox;
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start(inbox.handler());

    send_virtual_key(VK_F6);
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return key == f6_key() && key.name == "f6"; }));

    // The controller's own presses must be seen: in keyboard mode they may hit the hotkey.
    std::unique_ptr<KeyboardController> keyboard = make_keyboard_controller();
    keyboard->press(U'q');
    keyboard->release(U'q');
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return key.character == U'q'; }));

    // On no key of a US layout: typed as a Unicode packet.
    keyboard->press(U'\u20AC');
    keyboard->release(U'\u20AC');
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return key.character == U'\u20AC'; }));

    listener->stop();
    listener->stop();
}

TEST(KeyListener, StopsWithoutStartAndTwice) {
    std::unique_ptr<KeyListener> never_started = make_key_listener();
    never_started->stop();

    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start([](const Key&) {});
    listener->stop();
    listener->stop();
    // The destructor stops a running listener too.
    make_key_listener()->start([](const Key&) {});
}

TEST(KeyboardController, ReleaseWithoutPressAndUntypableCharactersAreHarmless) {
    std::unique_ptr<KeyboardController> keyboard = make_keyboard_controller();
    keyboard->release(U'z');
    for (const char32_t bad : {char32_t{0}, char32_t{0xD800}, char32_t{0x110000}}) {
        keyboard->press(bad);
        keyboard->release(bad);
    }
}

// A top-level window of this process; platform_tests.exe is not the program, and the window
// is its own, so close_running_copy must leave it alone on both counts.
class OwnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window_ =
            CreateWindowExW(0, L"STATIC", L"Velmora platform test window", WS_OVERLAPPED, 0, 0, 100,
                            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
    }
    bool close_requested() {
        MSG message;
        return PeekMessageW(&message, window_, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    HWND window_ = nullptr;
};

TEST_F(OwnWindow, CloseRunningCopyLeavesWindowsOfOtherProgramsAlone) {
    EXPECT_FALSE(close_running_copy("Velmora platform test window"));
    EXPECT_FALSE(close_requested());
}

TEST_F(OwnWindow, CloseRunningCopyFindsNothingForUnusedAndOddTitles) {
    for (const char* title :
         {"", "Velmora platform test window that does not exist", "\xC3(\xFF bad UTF-8"}) {
        EXPECT_FALSE(close_running_copy(title)) << title;
    }
    EXPECT_FALSE(close_requested());
}

TEST(AppUserModelId, SwallowsEveryInput) {
    set_app_user_model_id(L"");
    set_app_user_model_id(std::wstring_view(L"Brindle.AutoClicker.v1\0tail", 27));
    set_app_user_model_id(std::wstring(200, L'x'));  // past the 128 characters Windows allows
    set_app_user_model_id(L"Brindle.AutoClicker.v1");
}

}  // namespace
}  // namespace platform
