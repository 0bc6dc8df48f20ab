#pragma once
// Recording backend: remembers what it was asked to do and reports the presses a test feeds it.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"

namespace platform::fake {

// One recorded action, e.g. "click left", "press a", "release a" (characters as UTF-8).
using Action = std::string;

// Shared, thread-safe log so a test sees clicks and key events in one order.
class ActionLog {
public:
    void add(Action action);
    std::vector<Action> take();  // returns and clears
    std::vector<Action> snapshot() const;

private:
    mutable std::mutex mutex_;
    std::vector<Action> actions_;
};

// The system's delivery of the actions, as a test scripts it: `on_await` runs inside
// await_delivery, on the caller's thread, and gives its answer. Without it every action counts
// as delivered at once, as on a target that keeps up.
using AwaitHook = std::function<bool(std::chrono::milliseconds timeout)>;

class FakeMouse final : public MouseController {
public:
    explicit FakeMouse(ActionLog& log) : log_(log) {}
    void click(MouseButton button) override;
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>&) override {
        return on_await ? on_await(timeout) : true;
    }
    AwaitHook on_await;

private:
    ActionLog& log_;
};

class FakeKeyboard final : public KeyboardController {
public:
    explicit FakeKeyboard(ActionLog& log) : log_(log) {}
    void press(char32_t character) override;
    void release(char32_t character) override;
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>&) override {
        return on_await ? on_await(timeout) : true;
    }
    AwaitHook on_await;

private:
    ActionLog& log_;
};

// feed() calls the handler synchronously on the caller's thread, as if the listener thread
// had reported the press.
class FakeKeyListener final : public KeyListener {
public:
    void start(Handler handler) override;
    void stop() override;
    void feed(const Key& key);
    bool started() const;

private:
    mutable std::mutex mutex_;
    Handler handler_;
    bool stopped_ = false;
};

// A key with a character and code equal to that character's code point.
Key char_key(char32_t character);
// A special key without a character.
Key named_key(std::uint32_t code, std::string name);

}  // namespace platform::fake
