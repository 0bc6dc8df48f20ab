#pragma once
// Made-up Windows keyboard layouts for the tests and the fuzz target of the key-stroke planning:
// what VkKeyScanExW, MapVirtualKeyExW and ToUnicodeEx would answer. Free of <windows.h>, like
// the planning itself.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/win32/win32_key_plan.h"

namespace testsupport {

// A layout written out as tables; what is not in them is on no key.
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

// Any virtual key and shift state, any scan code, dead keys now and then, from a seed. Under
// Caps Lock a key types nothing, some other unit, or the unit last looked up, whatever the
// key and shift state: every way the planning can turn out.
class ScrambledLayout final : public platform::win32::KeyLayout {
public:
    std::uint32_t seed = 0;
    bool caps = false;
    std::int16_t vk_scan(char16_t unit) override {
        last_unit_ = unit;
        const std::uint32_t h = mix(unit ^ (seed << 16));
        return (h % 5 == 0) ? std::int16_t{-1} : static_cast<std::int16_t>(h & 0xFFFF);
    }
    std::uint32_t scan_code(std::uint32_t vk) override {
        const std::uint32_t h = mix(vk + 0x10000 + seed);
        return h % 3 == 0 ? 0 : h & 0xE1FF;
    }
    bool dead_key(std::uint8_t vk, std::uint8_t shift_state) override {
        return mix(vk * 256u + shift_state + 0x20000 + seed) % 7 == 0;
    }
    bool caps_lock_on() override { return caps; }
    std::optional<char16_t> typed(std::uint8_t vk, std::uint8_t shift_state,
                                  bool caps_lock) override {
        const std::uint32_t h =
            mix(vk * 512u + shift_state * 2u + (caps_lock ? 1u : 0u) + 0x40000 + seed);
        if (h % 3 == 0)
            return std::nullopt;
        if (h % 3 == 1)
            return last_unit_;
        return static_cast<char16_t>(h >> 16);
    }

private:
    char16_t last_unit_ = 0;
    static std::uint32_t mix(std::uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
    }
};

}  // namespace testsupport
