#pragma once
// Which key events type one character on a Windows keyboard layout. Nothing here calls the
// system or includes <windows.h>: the Windows backend turns the plan into INPUT records for
// SendInput, and the same code is built on Linux for a libFuzzer target with made-up layouts.
// The constants carry the Windows values; input_win32.cpp checks them against <windows.h>.

#include <cstdint>
#include <optional>
#include <vector>

namespace platform::win32 {

// KEYEVENTF_* flags.
inline constexpr std::uint32_t kKeyEventExtendedKey = 0x0001;
inline constexpr std::uint32_t kKeyEventKeyUp = 0x0002;
inline constexpr std::uint32_t kKeyEventUnicode = 0x0004;
inline constexpr std::uint32_t kKeyEventScanCode = 0x0008;

// The modifiers that reproduce a shift state: VK_LSHIFT, VK_LCONTROL, VK_LMENU.
inline constexpr std::uint8_t kVkLeftShift = 0xA0;
inline constexpr std::uint8_t kVkLeftControl = 0xA2;
inline constexpr std::uint8_t kVkLeftAlt = 0xA4;

// One keyboard event as SendInput takes it. A unicode event (kKeyEventUnicode) carries only
// `unit`; a key event carries the virtual key and, with kKeyEventScanCode, the scan code.
struct KeyEvent {
    std::uint8_t vk = 0;
    std::uint8_t scan = 0;
    std::uint32_t flags = 0;
    char16_t unit = 0;

    bool operator==(const KeyEvent&) const = default;
};

// What the keyboard controller needs to know about the current layout.
class KeyLayout {
public:
    virtual ~KeyLayout() = default;
    // VkKeyScanExW: virtual key in the low byte, shift state in the high byte (1 Shift,
    // 2 Ctrl, 4 Alt, others layout-specific), -1 when no key types the unit.
    virtual std::int16_t vk_scan(char16_t unit) = 0;
    // MapVirtualKeyExW with MAPVK_VK_TO_VSC_EX: the scan code, 0xE0 or 0xE1 in the high byte
    // for extended keys, 0 when the key has none.
    virtual std::uint32_t scan_code(std::uint32_t vk) = 0;
    // Whether the key, in the shift state (VkKeyScanExW's high byte), is a dead key: VkKeyScanExW
    // names the dead key for a spacing accent such as '^' on a French layout, and pressing it
    // types nothing until the next key, which it then changes.
    virtual bool dead_key(std::uint8_t vk, std::uint8_t shift_state) = 0;
    // Whether Caps Lock is on now. VkKeyScanExW answers as if it were off, and on most layouts
    // Caps Lock turns letters (on some, digits too) into their other Shift level.
    virtual bool caps_lock_on() = 0;
    // The one UTF-16 unit that the key types in the shift state (VkKeyScanExW's high byte) with
    // Caps Lock on or off; nothing for a dead key, a key that types nothing, or one that types
    // more than one unit.
    virtual std::optional<char16_t> typed(std::uint8_t vk, std::uint8_t shift_state,
                                          bool caps_lock) = 0;
};

// The events of one key press and of its release. For a key, `up` undoes `down` in reverse:
// the key is released before the modifiers that were pressed for it.
struct KeyStrokes {
    std::vector<KeyEvent> down;
    std::vector<KeyEvent> up;
};

// A character on a key of the layout is sent as that key's scan code, with the modifiers the
// layout asks for pressed around it: many games read scan codes and ignore events that carry
// only a virtual key or a character. With Caps Lock on, the key goes with Shift flipped when
// that is what types the character ("e" as Shift+E). A character on no key, on a dead key, one
// that needs a shift state other than Shift/Ctrl/Alt, or one that its key types in neither Shift
// state under Caps Lock, is sent as a unicode event, which Caps Lock does not change (two units,
// high then low, both ways, for a surrogate pair). Nothing (nullopt) for NUL and for values that
// are no Unicode scalar.
std::optional<KeyStrokes> plan_key_strokes(char32_t character, KeyLayout& layout);

}  // namespace platform::win32
