#pragma once
// A Windows keyboard layout written out as tables, for the tests and the fuzz target of the
// key-stroke planning: what VkKeyScanExW, MapVirtualKeyExW and ToUnicodeEx would answer. What
// is not in the tables is on no key. Free of <windows.h>, like the planning itself.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/win32/win32_key_plan.h"

namespace testsupport {

class TableLayout final : public platform::win32::KeyLayout {
public:
    std::int16_t vk_scan(char16_t unit) override {
        const auto found = keys.find(unit);
        return found == keys.end() ? std::int16_t{-1} : found->second;
    }
    std::uint32_t scan_code(std::uint32_t vk) override {
        const auto found = scan_codes.find(vk);
        return found == scan_codes.end() ? 0 : found->second;
    }
    bool dead_key(std::uint8_t vk, std::uint8_t shift_state) override {
        return dead.count({vk, shift_state}) != 0;
    }
    bool caps_lock_on() override { return caps; }
    // What the tables say the key types: under Caps Lock a key's own level in `caps_only`, else
    // the keys in `caps_keys` go to their other Shift level, on the plain and Shift levels only
    // (Caps Lock does not reach AltGr or Ctrl). Nothing for a dead key.
    std::optional<char16_t> typed(std::uint8_t vk, std::uint8_t shift_state,
                                  bool caps_lock) override {
        ++typed_calls;
        if (dead_key(vk, shift_state))
            return std::nullopt;
        if (caps_lock) {
            const auto own = caps_only.find({vk, shift_state});
            if (own != caps_only.end())
                return own->second;
            if (caps_keys.count(vk) != 0 && (shift_state & ~0x01) == 0)
                shift_state ^= 0x01;
        }
        const auto key = static_cast<std::int16_t>((shift_state << 8) | vk);
        for (const auto& [unit, on] : keys) {
            if (on == key)
                return unit;
        }
        return std::nullopt;
    }

    bool caps = false;
    std::uint64_t typed_calls = 0;
    // Unit to VkKeyScanExW's answer: the virtual key in the low byte, the shift state above.
    std::map<char16_t, std::int16_t> keys;
    // MapVirtualKeyExW's MAPVK_VK_TO_VSC_EX: the modifiers the planning presses, left side.
    std::map<std::uint32_t, std::uint32_t> scan_codes = {{platform::win32::kVkLeftShift, 0x2A},
                                                         {platform::win32::kVkLeftControl, 0x1D},
                                                         {platform::win32::kVkLeftAlt, 0x38}};
    std::set<std::pair<std::uint8_t, std::uint8_t>> dead;  // (virtual key, shift state)
    std::set<std::uint8_t> caps_keys;
    std::map<std::pair<std::uint8_t, std::uint8_t>, char16_t> caps_only;
};

}  // namespace testsupport
