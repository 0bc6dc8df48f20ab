/*
 * Records clicks and key presses as text in a log that the mouse and keyboard hold by reference,
 * so the log must outlive both. The key listener has no thread: feed() hands a key straight to the
 * stored handler until stop() is called.
 */
#include "platform/fake/fake_input.h"

#include <utility>

#include "platform/utf8.h"

namespace platform::fake {

void ActionLog::add(Action action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
}

// Reads and empties under one lock, so an action added concurrently lands in this result or the
// next, never in neither.
std::vector<Action> ActionLog::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(actions_, {});
}

std::vector<Action> ActionLog::snapshot() const {
    std::lock_guard lock(mutex_);
    return actions_;
}

void FakeMouse::click(MouseButton button) {
    log_.add(button == MouseButton::left ? "click left" : "click right");
}

void FakeKeyboard::press(char32_t character) {
    log_.add("press " + to_utf8(character));
}

void FakeKeyboard::release(char32_t character) {
    log_.add("release " + to_utf8(character));
}

void FakeKeyListener::start(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

// Final: nothing resets the flag, so a later start() does not revive the listener.
void FakeKeyListener::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
}

bool FakeKeyListener::started() const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(handler_) && !stopped_;
}

void FakeKeyListener::feed(const Key& key) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        // Copied so that the handler runs unlocked and may itself call stop() or started() without
        // deadlocking.
        handler = handler_;
    }
    if (handler)
        handler(key);
}

Key char_key(char32_t character) {
    Key key;
    key.code = character;
    key.character = character;
    return key;
}

Key named_key(std::uint32_t code, std::string name) {
    Key key;
    key.code = code;
    key.name = std::move(name);
    return key;
}

}  // namespace platform::fake
