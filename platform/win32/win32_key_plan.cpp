#include "platform/win32/win32_key_plan.h"

#include <array>
#include <cstddef>

namespace platform::win32 {
namespace {

KeyEvent key_event(std::uint8_t vk, std::uint32_t scan_ex, bool up) {
    KeyEvent event;
    event.vk = vk;
    const std::uint32_t prefix = scan_ex >> 8;
    // The E1-prefixed Pause key has no single scan code, and a key without a scan code can
    // only be sent by its virtual key.
    if ((scan_ex & 0xFF) != 0 && (prefix == 0 || prefix == 0xE0)) {
        event.scan = static_cast<std::uint8_t>(scan_ex & 0xFF);
        event.flags = kKeyEventScanCode | (prefix == 0xE0 ? kKeyEventExtendedKey : 0);
    }
    if (up)
        event.flags |= kKeyEventKeyUp;
    return event;
}

KeyStrokes unicode_strokes(const char16_t* units, std::size_t count) {
    KeyStrokes strokes;
    // A surrogate pair is one character: its halves go high then low, when pressed and when
    // released alike.
    for (std::size_t i = 0; i < count; ++i) {
        KeyEvent event;
        event.flags = kKeyEventUnicode;
        event.unit = units[i];
        strokes.down.push_back(event);
        event.flags |= kKeyEventKeyUp;
        strokes.up.push_back(event);
    }
    return strokes;
}

}  // namespace

std::optional<KeyStrokes> plan_key_strokes(char32_t character, KeyLayout& layout) {
    if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;
    if (character >= 0x10000) {
        const char32_t offset = character - 0x10000;
        const std::array<char16_t, 2> pair = {static_cast<char16_t>(0xD800 + (offset >> 10)),
                                              static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
        return unicode_strokes(pair.data(), pair.size());
    }

    const auto unit = static_cast<char16_t>(character);
    const std::int16_t scan = layout.vk_scan(unit);
    const auto vk = static_cast<std::uint8_t>(scan & 0xFF);
    auto shift_state = static_cast<std::uint8_t>((scan >> 8) & 0xFF);
    // -1 (no key); 0 and 0xFF, which name no key; a shift state beyond Shift/Ctrl/Alt
    // (Hankaku and layout-defined bits) that a sequence of modifier presses cannot reproduce;
    // a dead key, which would type nothing now and change the next character instead.
    if (scan == -1 || vk == 0 || vk == 0xFF || (shift_state & ~0x07) != 0 ||
        layout.dead_key(vk, shift_state))
        return unicode_strokes(&unit, 1);
    // Caps Lock is asked about only for a character that goes by key, and the key's output only
    // while it is on: with it off, VkKeyScanExW's answer stands as it is.
    if (layout.caps_lock_on() && layout.typed(vk, shift_state, true) != unit) {
        // Caps Lock acts as Shift on the keys it affects (letters; digits too on some layouts,
        // as on AZERTY), so the other Shift level is the one that types the unit now. A key
        // whose Caps Lock level is some other character altogether gets neither.
        const auto flipped = static_cast<std::uint8_t>(shift_state ^ 0x01);
        if (layout.typed(vk, flipped, true) != unit)
            return unicode_strokes(&unit, 1);
        shift_state = flipped;
    }

    std::array<std::uint8_t, 4> keys{};
    std::size_t count = 0;
    if (shift_state & 0x01)
        keys[count++] = kVkLeftShift;
    // Ctrl together with Alt is AltGr on layouts that have it; left Ctrl + left Alt types it.
    if (shift_state & 0x02)
        keys[count++] = kVkLeftControl;
    if (shift_state & 0x04)
        keys[count++] = kVkLeftAlt;
    keys[count++] = vk;

    KeyStrokes strokes;
    std::array<std::uint32_t, 4> scan_codes{};
    for (std::size_t i = 0; i < count; ++i) {
        scan_codes[i] = layout.scan_code(keys[i]);
        strokes.down.push_back(key_event(keys[i], scan_codes[i], false));
    }
    for (std::size_t i = count; i-- > 0;)
        strokes.up.push_back(key_event(keys[i], scan_codes[i], true));
    return strokes;
}

}  // namespace platform::win32
