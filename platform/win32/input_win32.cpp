// Synthetic clicks and key presses through SendInput.
//
// SendInput fails silently (returns 0) when a window of a process with higher integrity, such
// as an elevated program, has the focus (UIPI); nothing can be done about that from here, so
// the result is not examined.

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_keys.h"

namespace platform {

std::string Key::text() const {
    // Appending, rather than "<" + std::to_string(...), dodges a GCC 12 -Wrestrict false alarm.
    std::string text = "<";
    text += std::to_string(code);
    text += '>';
    return text;
}

Key f6_key() {
    Key key;
    key.code = VK_F6;
    key.name = "f6";
    return key;
}

namespace win32 {
namespace {

static_assert(kKeyEventExtendedKey == KEYEVENTF_EXTENDEDKEY);
static_assert(kKeyEventKeyUp == KEYEVENTF_KEYUP);
static_assert(kKeyEventUnicode == KEYEVENTF_UNICODE);
static_assert(kKeyEventScanCode == KEYEVENTF_SCANCODE);
static_assert(kVkLeftShift == VK_LSHIFT);
static_assert(kVkLeftControl == VK_LCONTROL);
static_assert(kVkLeftAlt == VK_LMENU);

// ToUnicodeEx flag (Windows 10 1607 and later): leave the dead-key state alone. Older Windows
// ignores it, and there asking about a dead key arms it as if it had been pressed.
constexpr UINT kKeepKeyboardState = 0x4;

// The current layout is the one of the thread that owns the focused window: that is where the
// key events go, and each thread can have a layout of its own.
class ForegroundLayout final : public KeyLayout {
public:
    ForegroundLayout() {
        const HWND foreground = GetForegroundWindow();
        const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        layout_ = GetKeyboardLayout(thread);
        // The keyboard controller runs on the click worker, a thread with no window.
        // GetKeyState and GetKeyboardState read the calling thread's key state, which moves on
        // as the thread takes keyboard messages from its queue, and this thread takes none.
        // Windows brings such a thread's state up to date with the system's when it calls
        // GetKeyState with no input of its own waiting (why GetKeyState(0) before
        // GetKeyboardState is the known cure for stale lock keys in programs that only hook the
        // keyboard); GetKeyboardState alone does not. GetAsyncKeyState has no toggle bit: its
        // low bit means "pressed since the last call". Wine 8 does not: there a windowless
        // thread that did not send the Caps Lock press itself goes on seeing Caps Lock off, and
        // a character goes as it would with Caps Lock off.
        caps_lock_ = (GetKeyState(VK_CAPITAL) & 0x01) != 0;
    }
    HKL handle() const { return layout_; }
    std::int16_t vk_scan(char16_t unit) override {
        return VkKeyScanExW(static_cast<wchar_t>(unit), layout_);
    }
    std::uint32_t scan_code(std::uint32_t vk) override {
        return MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC_EX, layout_);
    }
    // ToUnicodeEx answers -1 for a dead key. MapVirtualKeyExW's MAPVK_VK_TO_CHAR marks dead
    // keys too, but only for the key's unshifted level.
    bool dead_key(std::uint8_t vk, std::uint8_t shift_state) override {
        wchar_t buffer[8] = {};
        return to_unicode(vk, shift_state, false, buffer) < 0;
    }
    bool caps_lock_on() override { return caps_lock_; }
    std::optional<char16_t> typed(std::uint8_t vk, std::uint8_t shift_state,
                                  bool caps_lock) override {
        wchar_t buffer[8] = {};
        if (to_unicode(vk, shift_state, caps_lock, buffer) != 1)
            return std::nullopt;
        return static_cast<char16_t>(buffer[0]);
    }

private:
    // What the key types on a made-up key state, so that neither the keys that someone holds
    // now nor the dead-key state of their typing counts (kKeepKeyboardState).
    int to_unicode(std::uint8_t vk, std::uint8_t shift_state, bool caps_lock,
                   wchar_t (&buffer)[8]) {
        std::array<BYTE, 256> state{};
        state[VK_SHIFT] = (shift_state & 0x01) ? 0x80 : 0;
        state[VK_CONTROL] = (shift_state & 0x02) ? 0x80 : 0;
        state[VK_MENU] = (shift_state & 0x04) ? 0x80 : 0;
        state[VK_CAPITAL] = caps_lock ? 0x01 : 0;
        return ToUnicodeEx(vk, MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC, layout_), state.data(), buffer,
                           8, kKeepKeyboardState, layout_);
    }

    HKL layout_ = nullptr;
    bool caps_lock_ = false;
};

void send(std::vector<INPUT>& inputs) {
    if (!inputs.empty())
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

class Win32Mouse final : public MouseController {
public:
    void click(MouseButton button) override {
        std::array<INPUT, 2> inputs = click_inputs(button);
        SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    }
};

// press() and release() are separate calls, and the layout may change between them; release()
// therefore sends the releases that press() planned rather than planning anew.
class Win32Keyboard final : public KeyboardController {
public:
    Win32Keyboard() = default;
    Win32Keyboard(const Win32Keyboard&) = delete;
    Win32Keyboard& operator=(const Win32Keyboard&) = delete;
    // A key still down when the program closes would stay down for the whole desktop.
    ~Win32Keyboard() override {
        for (auto& entry : held_)
            send(entry.second);
    }

    // The worker presses the same character up to a thousand times a second: its plan is made
    // again only when the character, the layout or Caps Lock has changed.
    void press(char32_t character) override {
        ForegroundLayout layout;
        if (!last_ || last_->character != character || last_->layout != layout.handle() ||
            last_->caps_lock != layout.caps_lock_on()) {
            std::optional<KeyStrokes> strokes = plan_key_strokes(character, layout);
            last_ = Plan{character, layout.handle(), layout.caps_lock_on(), {}, {}};
            if (strokes) {
                last_->down = key_inputs(strokes->down);
                last_->up = key_inputs(strokes->up);
            }
        }
        if (last_->down.empty())
            return;  // nothing types it
        send(last_->down);
        held_[character] = last_->up;
    }

    void release(char32_t character) override {
        const auto held = held_.find(character);
        if (held == held_.end())
            return;
        send(held->second);
        held_.erase(held);
    }

private:
    struct Plan {
        char32_t character;
        HKL layout;
        bool caps_lock;
        std::vector<INPUT> down;
        std::vector<INPUT> up;
    };
    std::optional<Plan> last_;
    std::map<char32_t, std::vector<INPUT>> held_;
};

}  // namespace

std::array<INPUT, 2> click_inputs(MouseButton button) {
    const bool left = button == MouseButton::left;
    std::array<INPUT, 2> inputs{};
    for (INPUT& input : inputs)
        input.type = INPUT_MOUSE;
    // No MOUSEEVENTF_MOVE and no coordinates: the click lands where the pointer is.
    inputs[0].mi.dwFlags = left ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_RIGHTDOWN;
    inputs[1].mi.dwFlags = left ? MOUSEEVENTF_LEFTUP : MOUSEEVENTF_RIGHTUP;
    return inputs;
}

INPUT key_input(const KeyEvent& event) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = event.vk;
    input.ki.wScan = (event.flags & kKeyEventUnicode) ? static_cast<WORD>(event.unit) : event.scan;
    input.ki.dwFlags = event.flags;
    return input;
}

std::vector<INPUT> key_inputs(const std::vector<KeyEvent>& events) {
    std::vector<INPUT> inputs;
    inputs.reserve(events.size());
    for (const KeyEvent& event : events)
        inputs.push_back(key_input(event));
    return inputs;
}

}  // namespace win32

std::unique_ptr<MouseController> make_mouse_controller() {
    return std::make_unique<win32::Win32Mouse>();
}

std::unique_ptr<KeyboardController> make_keyboard_controller() {
    return std::make_unique<win32::Win32Keyboard>();
}

}  // namespace platform
