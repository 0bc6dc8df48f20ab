// Synthetic clicks and key presses through SendInput.
//
// SendInput fails silently (returns 0) when a window of a process with higher integrity, such
// as an elevated program, has the focus (UIPI); nothing can be done about that from here, so
// the result is not examined.

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_text.h"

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

INPUT key_input(WORD vk, UINT scan_ex, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    const UINT prefix = scan_ex >> 8;
    // The E1-prefixed Pause key has no single scan code, and a key without a scan code can
    // only be sent by its virtual key.
    if ((scan_ex & 0xFF) != 0 && (prefix == 0 || prefix == 0xE0)) {
        input.ki.wScan = static_cast<WORD>(scan_ex & 0xFF);
        input.ki.dwFlags = KEYEVENTF_SCANCODE | (prefix == 0xE0 ? KEYEVENTF_EXTENDEDKEY : 0);
    }
    if (up)
        input.ki.dwFlags |= KEYEVENTF_KEYUP;
    return input;
}

INPUT unicode_input(wchar_t unit, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wScan = static_cast<WORD>(unit);
    input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
    return input;
}

KeyStrokes unicode_strokes(const std::wstring& units) {
    KeyStrokes strokes;
    // A surrogate pair is one character: its halves go high then low, when pressed and when
    // released alike.
    for (const wchar_t unit : units) {
        strokes.down.push_back(unicode_input(unit, false));
        strokes.up.push_back(unicode_input(unit, true));
    }
    return strokes;
}

// The current layout is the one of the thread that owns the focused window: that is where the
// key events go, and each thread can have a layout of its own.
class ForegroundLayout final : public KeyLayout {
public:
    ForegroundLayout() {
        const HWND foreground = GetForegroundWindow();
        const DWORD thread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        layout_ = GetKeyboardLayout(thread);
    }
    SHORT vk_scan(wchar_t unit) override { return VkKeyScanExW(unit, layout_); }
    UINT scan_code(UINT vk) override { return MapVirtualKeyExW(vk, MAPVK_VK_TO_VSC_EX, layout_); }

private:
    HKL layout_ = nullptr;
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

    void press(char32_t character) override {
        ForegroundLayout layout;
        std::optional<KeyStrokes> strokes = plan_key_strokes(character, layout);
        if (!strokes)
            return;
        send(strokes->down);
        held_[character] = std::move(strokes->up);
    }

    void release(char32_t character) override {
        const auto held = held_.find(character);
        if (held == held_.end())
            return;
        send(held->second);
        held_.erase(held);
    }

private:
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

std::optional<KeyStrokes> plan_key_strokes(char32_t character, KeyLayout& layout) {
    std::wstring units;
    if (character == 0 || !append_utf16(character, units))
        return std::nullopt;
    if (units.size() != 1)
        return unicode_strokes(units);

    const SHORT scan = layout.vk_scan(units[0]);
    const auto vk = static_cast<BYTE>(scan & 0xFF);
    const auto shift_state = static_cast<BYTE>((scan >> 8) & 0xFF);
    // -1 (no key), or a shift state beyond Shift/Ctrl/Alt (Hankaku and layout-defined bits)
    // that a sequence of modifier presses cannot reproduce.
    if (scan == -1 || vk == 0xFF || (shift_state & ~0x07) != 0)
        return unicode_strokes(units);

    std::vector<BYTE> keys;
    if (shift_state & 0x01)
        keys.push_back(VK_LSHIFT);
    // Ctrl together with Alt is AltGr on layouts that have it; left Ctrl + left Alt types it.
    if (shift_state & 0x02)
        keys.push_back(VK_LCONTROL);
    if (shift_state & 0x04)
        keys.push_back(VK_LMENU);
    keys.push_back(vk);

    KeyStrokes strokes;
    std::vector<UINT> scan_codes;
    for (const BYTE key : keys) {
        scan_codes.push_back(layout.scan_code(key));
        strokes.down.push_back(key_input(key, scan_codes.back(), false));
    }
    for (std::size_t i = keys.size(); i-- > 0;)
        strokes.up.push_back(key_input(keys[i], scan_codes[i], true));
    return strokes;
}

}  // namespace win32

std::unique_ptr<MouseController> make_mouse_controller() {
    return std::make_unique<win32::Win32Mouse>();
}

std::unique_ptr<KeyboardController> make_keyboard_controller() {
    return std::make_unique<win32::Win32Keyboard>();
}

}  // namespace platform
