// The Windows input backend against the real system (run under Wine or on a Windows desktop):
// these tests inject key presses and clicks into the desktop's input stream.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/input.h"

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

    // Waits until `count` keys for which `match` holds have arrived.
    template <typename Match>
    bool wait_for_count(Match match, std::size_t count, std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, timeout, [&] {
            return static_cast<std::size_t>(std::count_if(keys_.begin(), keys_.end(), match)) >=
                   count;
        });
    }

    std::vector<Key> keys() {
        std::lock_guard lock(mutex_);
        return keys_;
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

bool is_vk(const Key& key, WORD vk) {
    return key.code == vk;
}

TEST(KeyListener, ReportsInjectedPressesOfKeysAndCharacters) {
    KeyInbox inbox;
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start(inbox.handler());

    send_virtual_key(VK_F6);
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return key == f6_key() && key.name == "f6"; }));

    // The controller's own presses must be seen: in keyboard mode they may hit the hotkey.
    // Shifted characters need the listener to follow the Shift the controller pressed for them;
    // the euro sign is on no key of a US layout and goes as a Unicode packet.
    std::unique_ptr<KeyboardController> keyboard = make_keyboard_controller();
    for (const char32_t character : {U'q', U'Q', U'!', U'1', U'\u20AC'}) {
        keyboard->press(character);
        keyboard->release(character);
        EXPECT_TRUE(inbox.wait_for([&](const Key& key) { return key.character == character; }))
            << "U+" << std::hex << static_cast<std::uint32_t>(character);
    }
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return key.name == "shift_l"; }));

    // Ctrl+Q types a control character: the key shows by its name instead.
    INPUT ctrl_q[4] = {};
    const WORD keys[4] = {VK_LCONTROL, 'Q', 'Q', VK_LCONTROL};
    for (int i = 0; i < 4; ++i) {
        ctrl_q[i].type = INPUT_KEYBOARD;
        ctrl_q[i].ki.wVk = keys[i];
        ctrl_q[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(keys[i], MAPVK_VK_TO_VSC));
        ctrl_q[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, ctrl_q, sizeof(INPUT));
    EXPECT_TRUE(inbox.wait_for(
        [](const Key& key) { return key.code == 'Q' && !key.character && key.name == "q"; }));

    listener->stop();
    listener->stop();
}

// Shift+1 typed in a fast burst: the listener decodes on its own thread, by when Shift is up
// again. The modifiers that count are those down at the press, as the hook saw them.
TEST(KeyListener, ABurstOfShiftedKeysDecodesWithTheShiftOfEachPress) {
    KeyInbox inbox;
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start(inbox.handler());

    constexpr int kBursts = 30;
    std::vector<INPUT> inputs;
    for (int i = 0; i < kBursts; ++i) {
        const std::pair<WORD, bool> strokes[] = {
            {VK_LSHIFT, false}, {'1', false}, {'1', true}, {VK_LSHIFT, true}};
        for (const auto& [vk, up] : strokes) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            input.ki.wVk = vk;
            input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
            input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            inputs.push_back(input);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    ASSERT_TRUE(inbox.wait_for_count([](const Key& key) { return key.code == '1'; }, kBursts));
    for (const Key& key : inbox.keys()) {
        if (key.code == '1') {
            EXPECT_EQ(key.character, U'!');
        }
    }
    listener->stop();
}

// Events as the keyboard driver sends them while Ctrl is held: a second down of Ctrl without an
// up in between is its autorepeat, not a press.
TEST(KeyListener, TheAutorepeatOfAHeldKeyIsNoPress) {
    KeyInbox inbox;
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start(inbox.handler());

    const WORD keys[] = {VK_LCONTROL, VK_LCONTROL, VK_F7, VK_F7, VK_LCONTROL};
    const bool releases[] = {false, false, false, true, true};
    INPUT inputs[5] = {};
    for (int i = 0; i < 5; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.wScan = static_cast<WORD>(MapVirtualKeyW(keys[i], MAPVK_VK_TO_VSC));
        inputs[i].ki.dwFlags = releases[i] ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(5, inputs, sizeof(INPUT));
    ASSERT_TRUE(inbox.wait_for([](const Key& key) { return is_vk(key, VK_F7); }));
    std::vector<std::string> names;
    for (const Key& key : inbox.keys())
        names.push_back(key.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ctrl_l", "f7"}));
    listener->stop();
}

TEST(KeyListener, StopEndsReportingWhileOtherListenersGoOn) {
    KeyInbox stopped_inbox;
    KeyInbox running_inbox;
    std::unique_ptr<KeyListener> stopped = make_key_listener();
    std::unique_ptr<KeyListener> running = make_key_listener();
    stopped->start(stopped_inbox.handler());
    running->start(running_inbox.handler());

    send_virtual_key(VK_F9);
    ASSERT_TRUE(stopped_inbox.wait_for([](const Key& key) { return is_vk(key, VK_F9); }));
    ASSERT_TRUE(running_inbox.wait_for([](const Key& key) { return is_vk(key, VK_F9); }));
    const auto begin = std::chrono::steady_clock::now();
    stopped->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);

    send_virtual_key(VK_F10);
    // The listener still running is the witness that the press went through.
    ASSERT_TRUE(running_inbox.wait_for([](const Key& key) { return is_vk(key, VK_F10); }));
    // Hooks run newest first, so the stopped listener would have had the press by now or soon.
    EXPECT_FALSE(stopped_inbox.wait_for([](const Key& key) { return is_vk(key, VK_F10); }, 200ms));
}

TEST(KeyListener, AFailingHandlerDoesNotEndTheListening) {
    KeyInbox inbox;
    KeyListener::Handler record = inbox.handler();
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start([&record](const Key& key) {
        record(key);
        throw std::runtime_error("handler failure");
    });
    send_virtual_key(VK_F11);
    send_virtual_key(VK_F12);
    EXPECT_TRUE(inbox.wait_for([](const Key& key) { return is_vk(key, VK_F12); }));
}

// Set when the handler that holds it is destroyed.
class LifeMark {
public:
    explicit LifeMark(std::atomic<bool>& destroyed) : destroyed_(destroyed) {}
    LifeMark(const LifeMark&) = delete;
    LifeMark& operator=(const LifeMark&) = delete;
    ~LifeMark() { destroyed_ = true; }
    std::atomic<bool>& destroyed() const { return destroyed_; }

private:
    std::atomic<bool>& destroyed_;
};

// The handler stops the listener and its owner destroys it at once, while the handler has not
// returned yet and further presses wait in the queue: the handler, and all that it holds, must
// outlive its own run, and nothing may touch the destroyed listener.
TEST(KeyListener, TheHandlerMayStopTheListenerAndItsOwnerDestroyItRightAway) {
    std::unique_ptr<KeyListener> listener = make_key_listener();
    std::promise<void> stopped;
    std::promise<void> destroyed;
    std::shared_future<void> destroyed_future = destroyed.get_future().share();
    std::atomic<int> calls{0};
    std::atomic<bool> handler_destroyed{false};
    std::atomic<bool> destroyed_while_running{false};
    std::promise<void> returning;
    auto mark = std::make_shared<LifeMark>(handler_destroyed);
    listener->start([&, mark, destroyed_future](const Key& key) {
        if (!is_vk(key, VK_F8) || calls++ > 0)
            return;
        // Only locals and the test's own objects past this point: the closure is what is
        // being checked.
        std::atomic<bool>& gone = mark->destroyed();
        std::atomic<bool>& verdict = destroyed_while_running;
        std::promise<void>& done = returning;
        const std::shared_future<void> wait = destroyed_future;
        listener->stop();
        stopped.set_value();
        wait.wait();
        verdict = gone.load();
        done.set_value();
    });
    mark.reset();
    for (int i = 0; i < 3; ++i)
        send_virtual_key(VK_F8);
    if (stopped.get_future().wait_for(10s) != std::future_status::ready) {
        destroyed.set_value();  // lets a late handler return, so the listener can stop
        FAIL() << "the handler did not run";
    }
    std::future<void> returned = returning.get_future();
    listener.reset();
    destroyed.set_value();
    ASSERT_EQ(returned.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(destroyed_while_running) << "the handler was destroyed while it ran";

    // The process goes on listening with a listener of its own.
    KeyInbox witness;
    std::unique_ptr<KeyListener> after = make_key_listener();
    after->start(witness.handler());
    send_virtual_key(VK_F7);
    EXPECT_TRUE(witness.wait_for([](const Key& key) { return is_vk(key, VK_F7); }));
    EXPECT_EQ(calls.load(), 1);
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

// Polls `condition` until it holds or `timeout` has passed.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Caps Lock as this thread sees it.
bool caps_lock_on() {
    return (GetKeyState(VK_CAPITAL) & 0x01) != 0;
}

// Turns Caps Lock on through the input stream, and off again when the test ends however it
// ends: the tests after it, and the desktop, need it off.
class CapsLockOn {
public:
    CapsLockOn() {
        if (!caps_lock_on())
            send_virtual_key(VK_CAPITAL);
    }
    CapsLockOn(const CapsLockOn&) = delete;
    CapsLockOn& operator=(const CapsLockOn&) = delete;
    ~CapsLockOn() {
        if (caps_lock_on())
            send_virtual_key(VK_CAPITAL);
        EXPECT_TRUE(eventually([] { return !caps_lock_on(); })) << "Caps Lock stays on";
    }
};

// With Caps Lock on, the controller presses Shift for a lower-case letter and none for a
// capital, so that the character asked for is the one typed; digits stay as they are.
//
// On Windows the presses go from a thread without a window, as the click worker's do. Wine 8
// leaves Caps Lock off for a windowless thread that did not send its press, so under Wine they
// go from the thread that sent it.
TEST(KeyboardController, TypesTheCharacterAskedForWithCapsLockOn) {
    KeyInbox inbox;
    std::unique_ptr<KeyListener> listener = make_key_listener();
    listener->start(inbox.handler());
    std::unique_ptr<KeyboardController> keyboard = make_keyboard_controller();
    std::string typed;
    const auto read_typed = [&] {
        typed.clear();
        for (const Key& key : inbox.keys()) {
            if (key.character)
                typed += *key.character < 0x80 ? static_cast<char>(*key.character) : '?';
        }
    };
    // Each key is held until the listener has read it, so that the characters come back one
    // by one in the order asked.
    const auto type_all = [&](const std::string& asked) {
        const auto type = [&] {
            for (const char c : asked) {
                const std::size_t before = typed.size();
                keyboard->press(static_cast<char32_t>(c));
                EXPECT_TRUE(eventually([&] {
                    read_typed();
                    return typed.size() > before;
                }));
                keyboard->release(static_cast<char32_t>(c));
            }
        };
        if (under_wine())
            type();
        else
            std::thread(type).join();
    };
    {
        CapsLockOn caps_lock;
        ASSERT_TRUE(inbox.wait_for([](const Key& key) { return key.name == "caps_lock"; }));
        ASSERT_TRUE(eventually(caps_lock_on)) << "Caps Lock did not turn on";
        type_all("eE1!e");
        EXPECT_EQ(typed, "eE1!e");
    }
    // The same character again once Caps Lock is off: the plan made under Caps Lock (Shift+E)
    // must not be reused.
    type_all("e");
    EXPECT_EQ(typed, "eE1!ee");
    listener->stop();
}

// Records the mouse events that reach the desktop's input stream through a low-level mouse
// hook on a thread of its own, as the key listener does for keys.
class MouseWitness {
public:
    MouseWitness() {
        std::promise<void> ready;
        std::future<void> hooked = ready.get_future();
        thread_ = std::thread([this, ready = std::move(ready)]() mutable {
            MSG message;
            PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
            thread_id_ = GetCurrentThreadId();
            owner_ = this;
            HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, procedure, GetModuleHandleW(nullptr), 0);
            hooked_ = hook != nullptr;
            ready.set_value();
            if (!hook)
                return;
            while (GetMessageW(&message, nullptr, 0, 0) > 0)
                DispatchMessageW(&message);
            UnhookWindowsHookEx(hook);
        });
        hooked.wait();
    }
    ~MouseWitness() {
        if (hooked_)
            PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }
    bool hooked() const { return hooked_; }

    struct Event {
        WPARAM message;
        POINT point;
        bool injected;
    };
    // Waits until `count` button events have arrived; returns those.
    std::vector<Event> wait_for_buttons(std::size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, 10s, [&] { return buttons_.size() >= count; });
        return buttons_;
    }

private:
    static LRESULT CALLBACK procedure(int code, WPARAM wparam, LPARAM lparam) {
        if (code == HC_ACTION && owner_ && wparam != WM_MOUSEMOVE) {
            const auto& info = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lparam);
            std::lock_guard lock(owner_->mutex_);
            owner_->buttons_.push_back({wparam, info.pt, (info.flags & LLMHF_INJECTED) != 0});
            owner_->arrived_.notify_all();
        }
        return CallNextHookEx(nullptr, code, wparam, lparam);
    }

    static inline thread_local MouseWitness* owner_ = nullptr;
    std::thread thread_;
    DWORD thread_id_ = 0;
    bool hooked_ = false;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> buttons_;
};

TEST(MouseController, ClicksEachButtonWhereThePointerIs) {
    MouseWitness witness;
    ASSERT_TRUE(witness.hooked());
    // A known spot away from the origin, so a click sent to absolute (0, 0) shows. Setting it
    // also matters under Wine: until a pointer event reaches one of its windows, Wine's idea of
    // the pointer is (0, 0) while GetCursorPos reads the X pointer, and a click without a move
    // lands at Wine's idea.
    ASSERT_TRUE(SetCursorPos(123, 77));
    POINT before{};
    ASSERT_TRUE(GetCursorPos(&before));
    ASSERT_EQ(before.x, 123);
    ASSERT_EQ(before.y, 77);

    std::unique_ptr<MouseController> mouse = make_mouse_controller();
    mouse->click(MouseButton::left);
    mouse->click(MouseButton::right);

    const std::vector<MouseWitness::Event> events = witness.wait_for_buttons(4);
    ASSERT_EQ(events.size(), 4u);
    const WPARAM expected[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP};
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].message, expected[i]) << i;
        EXPECT_TRUE(events[i].injected) << i;
        EXPECT_EQ(events[i].point.x, before.x) << i;
        EXPECT_EQ(events[i].point.y, before.y) << i;
    }
    POINT after{};
    ASSERT_TRUE(GetCursorPos(&after));
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
}

}  // namespace
}  // namespace platform
