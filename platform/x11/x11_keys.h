#pragma once
// Keysym arithmetic shared by the X11 keyboard controller and key listener. Everything here
// works on xkbcommon keymaps and states alone, so it runs (and is tested) without a display.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/input.h"

namespace platform::x11 {

// Key::code of a key that has no keysym at all: the keycode with the top bit set. Keysyms use
// 29 bits, so such a code never equals a real keysym, and Key::text() can recover the keycode.
inline constexpr std::uint32_t kKeycodeOnlyFlag = 0x80000000u;

// The character a keysym types when it is one a hotkey label can show: no control characters,
// no white space (a space gets the name "space" instead, which reads better on a button).
std::optional<char32_t> printable_character(xkb_keysym_t sym);

// Name of a keysym: the short name that both backends share (platform/key_names.h: "ctrl_l",
// "esc"), else xkb's name lower-cased ("f6", "u0416" for unnamed Unicode keysyms); "" for
// NoSymbol.
std::string keysym_name(xkb_keysym_t sym);

// The Key for one press: `level0` is what the key gives at shift level 0 of the active layout
// (the identity that equality compares), `current` what it gives with the modifiers in force.
Key make_key(xkb_keycode_t keycode, xkb_keysym_t level0, xkb_keysym_t current);

// make_key() for `keycode` under `state` (layout and modifiers as the server reported them).
Key key_for_press(xkb_state* state, xkb_keycode_t keycode);

// The keysym that types `character`, or NoSymbol for values that no key can type (surrogates,
// code points past U+10FFFF, most control characters).
xkb_keysym_t keysym_for_character(char32_t character);

struct KeyChoice {
    xkb_keycode_t keycode = 0;
    bool shift = false;  // Shift must be held around the key
    friend bool operator==(const KeyChoice&, const KeyChoice&) = default;
};

// Finds a key that gives `sym` in `state`'s layout and locked modifiers (Caps Lock included),
// with no modifier held or with Shift alone; a key without Shift is preferred. Keycodes in
// `skip` and keycodes past 255 (which X cannot send) are not considered. Characters on other
// levels (AltGr) are not searched: those are typed through a temporarily mapped spare keycode.
std::optional<KeyChoice> find_key(xkb_state* state, xkb_keysym_t sym,
                                  std::span<const xkb_keycode_t> skip = {});

// The first keycode whose level-0 keysym in the first layout is `sym` (used for Shift_L).
std::optional<xkb_keycode_t> find_level0_key(xkb_keymap* keymap, xkb_keysym_t sym);

}  // namespace platform::x11
