#include "platform/fake/fake_input.h"

#include <utility>

namespace platform::fake {
namespace {

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace

void ActionLog::add(Action action) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(action));
}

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

void FakeKeyboard::press(char32_t character) { log_.add("press " + utf8(character)); }

void FakeKeyboard::release(char32_t character) { log_.add("release " + utf8(character)); }

void FakeKeyListener::start(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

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
        if (stopped_) return;
        handler = handler_;
    }
    if (handler) handler(key);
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
