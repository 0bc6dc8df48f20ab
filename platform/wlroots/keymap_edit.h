#pragma once
// The virtual keyboard's keymap: the seat's own, plus the one character being typed on a key
// that the seat's keymap leaves unused. Pure text and xkbcommon work, no connection, so that the
// unit tests run it as the backend does.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::wlroots {

struct KeymapWithCharacter {
    std::string text;       // the whole keymap, in xkb's text format
    std::uint32_t keycode;  // xkb keycode (evdev code + 8) that types the character
};

// `base` with `character` added on a key of its own, at its only level, so that no modifier
// (Shift, Caps Lock) changes what it types. Every other key keeps what it had: an X11 program
// decodes the keys it was sent before a keymap change with the new keymap, so the two must
// differ on the added key alone. Nothing when `base` does not compile, when `character` has no
// keysym, or when the keymap has no key to spare.
std::optional<KeymapWithCharacter> keymap_with_character(std::string_view base, char32_t character);

// The keymap that xkbcommon builds from its defaults (the XKB_DEFAULT_* variables, else the
// "us" layout), which is also what a wlroots compositor gives a keyboard that its user did not
// configure. For a seat that has no keyboard of its own yet. Empty if xkbcommon has none.
std::string default_keymap();

}  // namespace platform::wlroots
