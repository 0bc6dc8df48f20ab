// The character path of the X11 keyboard controller's planning, on keymaps compiled from the
// installed XKB data (no display): the key text's first code point, or any 32-bit value, gives
// a key that really types it, or a clean refusal.
//
// Input: byte 0 picks the layout and Caps Lock; bytes 1 to 4, when present, are a raw 32-bit
// value (surrogates and values past U+10FFFF included); all bytes from 1 on are also read as the
// key field's text, invalid UTF-8 included, as the click worker reads it.

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/utf8.h"
#include "platform/x11/x11_keys.h"

namespace {

struct Keymaps {
    std::array<xkb_keymap*, 4> keymaps{};
    Keymaps() {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        const char* layouts[] = {"us", "de", "fr", "ru"};
        for (std::size_t i = 0; i < keymaps.size(); ++i) {
            const xkb_rule_names names{"evdev", "pc105", layouts[i], "", ""};
            keymaps[i] = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
            if (keymaps[i] == nullptr) {
                std::fprintf(stderr, "no XKB data for the %s layout\n", layouts[i]);
                std::abort();
            }
        }
    }
};

void fail(const char* what, char32_t character) {
    std::fprintf(stderr, "U+%04X: %s\n", static_cast<unsigned>(character), what);
    std::abort();
}

void check(xkb_keymap* keymap, bool caps_lock, char32_t character) {
    const xkb_keysym_t sym = platform::x11::keysym_for_character(character);
    const bool no_scalar = character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF);
    if (sym == XKB_KEY_NoSymbol)
        return;  // refused: nothing will be pressed
    if (no_scalar)
        fail("a value that is no character got a keysym", character);
    if (xkb_keysym_to_utf32(sym) != character)
        fail("the keysym types another character", character);

    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap),
                                                                 xkb_state_unref);
    const xkb_mod_index_t caps = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CAPS);
    const xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t locked = caps_lock ? (xkb_mod_mask_t{1} << caps) : 0;
    xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, 0);
    const auto choice = platform::x11::find_key(state.get(), sym);
    if (!choice)
        return;  // typed through a spare keycode instead
    if (choice->keycode < 8 || choice->keycode > 255)
        fail("a keycode X cannot send", character);
    // Pressing what the plan says, in that state, must give the keysym.
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> probe(xkb_state_new(keymap),
                                                                 xkb_state_unref);
    const xkb_mod_mask_t held = choice->shift ? (xkb_mod_mask_t{1} << shift) : 0;
    xkb_state_update_mask(probe.get(), held, 0, locked, 0, 0, 0);
    if (xkb_state_key_get_one_sym(probe.get(), choice->keycode) != sym)
        fail("the chosen key types something else", character);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keymaps keymaps;
    if (size == 0)
        return 0;
    xkb_keymap* keymap = keymaps.keymaps[data[0] % keymaps.keymaps.size()];
    const bool caps_lock = (data[0] & 0x80) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const auto first = platform::first_code_point(text)) {
        if (*first > 0x10FFFF || (*first >= 0xD800 && *first <= 0xDFFF))
            fail("the key text's first code point is no character", *first);
        check(keymap, caps_lock, *first);
    }
    if (size >= 5) {
        char32_t raw = 0;
        std::memcpy(&raw, data + 1, sizeof raw);
        check(keymap, caps_lock, raw);
    }
    return 0;
}
