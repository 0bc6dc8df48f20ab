#pragma once
// Recording backend: remembers what it was asked to do and reports the presses a test feeds it.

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

class FakeMouse final : public MouseController {
public:
    explicit FakeMouse(ActionLog& log) : log_(log) {}
    void click(MouseButton button) override;

private:
    ActionLog& log_;
};

class FakeKeyboard final : public KeyboardController {
public:
    explicit FakeKeyboard(ActionLog& log) : log_(log) {}
    void press(char32_t character) override;
    void release(char32_t character) override;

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
