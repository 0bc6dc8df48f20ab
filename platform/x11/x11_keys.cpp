/*
 * Turns key presses into Key values with a stable code and a readable label, and searches a keymap
 * the other way, for the key that gives a keysym. key_for_press() reads two keysyms from a state,
 * the unmodified and the current one, and make_key() picks code, character and name from them;
 * Key::text() shows the first of these that is usable. keysym_for_character() yields the kind of
 * keysym that find_key() looks up, which it does in scratch states so that the caller's state
 * stays unchanged.
 */
#include "platform/x11/x11_keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <memory>

#include "platform/key_names.h"
#include "platform/utf8.h"

namespace platform {

std::string Key::text() const {
    if (character) {
        return to_utf8(*character);
    }
    if (!name.empty()) {
        return name;
    }
    // A key with neither character nor name shows its number: code 0x80000026 loses the flag bit
    // and becomes "<38>".
    const std::uint32_t number =
        (code & x11::kKeycodeOnlyFlag) ? (code & ~x11::kKeycodeOnlyFlag) : code;
    // Appended piece by piece: GCC 12 at -O2 warns (-Wrestrict) about "<" + string falsely.
    std::string text = "<";
    text += std::to_string(number);
    text += '>';
    return text;
}

Key f6_key() {
    Key key;
    // The same code that make_key() gives a press whose level-0 keysym is F6, so the two match.
    key.code = XKB_KEY_F6;
    key.name = "f6";
    return key;
}

namespace x11 {
namespace {

struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using StatePtr = std::unique_ptr<xkb_state, StateDeleter>;

xkb_keysym_t level0_keysym(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_layout_index_t layout) {
    // The array belongs to the keymap and must not be freed. Where a level holds several keysyms,
    // the first one stands for the key.
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, 0, &syms) < 1) {
        return XKB_KEY_NoSymbol;
    }
    return syms[0];
}

// The core protocol's keycodes end here. Keymaps compiled from the evdev rules (tests) go up
// to 708, with keys an X client can never press.
constexpr xkb_keycode_t kMaxX11Keycode = 255;

xkb_keycode_t max_keycode(xkb_keymap* keymap) {
    return std::min(xkb_keymap_max_keycode(keymap), kMaxX11Keycode);
}

}  // namespace

std::optional<char32_t> printable_character(xkb_keysym_t sym) {
    // A keysym without a character converts to 0, which the test below turns away together with
    // the controls.
    const char32_t c = xkb_keysym_to_utf32(sym);
    // C0 controls, space, DEL and C1 controls carry no glyph worth showing.
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) {
        return std::nullopt;
    }
    return c;
}

std::string keysym_name(xkb_keysym_t sym) {
    if (sym == XKB_KEY_NoSymbol) {
        return {};
    }
    if (const auto shared = key_name_for_keysym(sym)) {
        return std::string(*shared);
    }
    std::array<char, 64> buffer{};
    const int length = xkb_keysym_get_name(sym, buffer.data(), buffer.size());
    if (length <= 0) {
        return {};
    }
    // The returned length is that of the whole name even when it was cut to fit, so it is limited
    // to the 63 characters before the terminator.
    std::string name(buffer.data(), std::min<std::size_t>(length, buffer.size() - 1));
    std::transform(name.begin(), name.end(), name.begin(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    });
    return name;
}

Key make_key(xkb_keycode_t keycode, xkb_keysym_t level0, xkb_keysym_t current) {
    Key key;
    // Shift with the A key of a US layout has level0 "a" and current "A": the code is that of "a",
    // with or without Shift, while the label reads "A".
    if (level0 != XKB_KEY_NoSymbol) {
        key.code = level0;
    } else if (current != XKB_KEY_NoSymbol) {
        key.code = current;
    } else {
        key.code = kKeycodeOnlyFlag | keycode;
    }
    key.character = printable_character(current);
    // Space, for one, has no printable character and is named here. With both keysyms missing the
    // name stays empty, and text() falls back to the keycode.
    if (!key.character) {
        key.name = keysym_name(current != XKB_KEY_NoSymbol ? current : level0);
    }
    return key;
}

Key key_for_press(xkb_state* state, xkb_keycode_t keycode) {
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state, keycode);
    // A key without any layout has no level 0 to ask for; make_key() then ends up with the flagged
    // keycode.
    const xkb_keysym_t level0 =
        layout == XKB_LAYOUT_INVALID ? XKB_KEY_NoSymbol : level0_keysym(keymap, keycode, layout);
    return make_key(keycode, level0, xkb_state_key_get_one_sym(state, keycode));
}

xkb_keysym_t keysym_for_character(char32_t character) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) {
        return XKB_KEY_NoSymbol;
    }
    // Characters without a keysym of their own come back as 0x01000000 plus the code point, e.g.
    // U+1F600 as 0x0101F600.
    const xkb_keysym_t sym = xkb_utf32_to_keysym(character);
    // Control characters without a key of their own (BackSpace, Tab, Linefeed, Return, Escape
    // and Delete have one) come back as Unicode keysyms that no client would type.
    if (sym >= 0x01000000 && (character < 0x20 || (character >= 0x7F && character <= 0x9F))) {
        return XKB_KEY_NoSymbol;
    }
    return sym;
}

std::optional<KeyChoice> find_key(xkb_state* state, xkb_keysym_t sym,
                                  std::span<const xkb_keycode_t> skip) {
    // Keys that give nothing report NoSymbol too, so a search for it would match the first empty
    // key.
    if (sym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    xkb_keymap* keymap = xkb_state_get_keymap(state);
    // Held and latched modifiers are left out, since the choice itself says whether to hold Shift.
    // With Caps Lock on, a US layout gives "A" in the pass without Shift.
    const xkb_mod_mask_t locked = xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED);
    const xkb_layout_index_t layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_mod_index_t shift_index = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);

    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t max = max_keycode(keymap);
    for (const bool shift : {false, true}) {
        // The invalid index is all ones, and shifting a mask by it below would be undefined.
        if (shift && shift_index == XKB_MOD_INVALID) {
            break;
        }
        StatePtr probe(xkb_state_new(keymap));
        if (!probe) {
            return std::nullopt;
        }
        const xkb_mod_mask_t depressed = shift ? (xkb_mod_mask_t{1} << shift_index) : 0;
        // The effective layout goes in as the locked one with the other two zero, so the probe's
        // sum is that same layout.
        xkb_state_update_mask(probe.get(), depressed, 0, locked, 0, 0, layout);
        for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
            if (std::find(skip.begin(), skip.end(), keycode) != skip.end()) {
                continue;
            }
            if (xkb_state_key_get_one_sym(probe.get(), keycode) == sym) {
                return KeyChoice{keycode, shift};
            }
        }
    }
    return std::nullopt;
}

std::optional<xkb_keycode_t> find_level0_key(xkb_keymap* keymap, xkb_keysym_t sym) {
    const xkb_keycode_t min = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t max = max_keycode(keymap);
    for (xkb_keycode_t keycode = min; keycode <= max; ++keycode) {
        // A keycode with no layouts yields NoSymbol; the count keeps it from matching a search for
        // that value.
        if (xkb_keymap_num_layouts_for_key(keymap, keycode) > 0 &&
            level0_keysym(keymap, keycode, 0) == sym) {
            return keycode;
        }
    }
    return std::nullopt;
}

}  // namespace x11
}  // namespace platform
