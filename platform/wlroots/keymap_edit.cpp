#include "platform/wlroots/keymap_edit.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <cstdlib>
#include <memory>

namespace platform::wlroots {
namespace {

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;

// The name the added key gets when it needs one; four characters, as xkb's own names.
constexpr std::string_view kSpareName = "VLMR";
// The added key's type: one level that Shift and Caps Lock lead to as well. Naming them here
// makes xkb count them as used up by the key, so that neither turns the character into
// another (xkbcommon upper-cases an unconsumed Lock's letters by itself).
constexpr std::string_view kTypeName = "VELMORA_ANY_LEVEL";
constexpr std::string_view kType =
    "\ttype \"VELMORA_ANY_LEVEL\" {\n"
    "\t\tmodifiers = Shift+Lock;\n"
    "\t\tmap[Shift] = Level1;\n"
    "\t\tmap[Lock] = Level1;\n"
    "\t\tmap[Shift+Lock] = Level1;\n"
    "\t\tlevel_name[Level1] = \"Any\";\n"
    "\t};\n";

Keymap compile(xkb_context* context, std::string_view text) {
    return Keymap(xkb_keymap_new_from_buffer(
        context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
}

// Where the section `name` ("xkb_symbols") closes: the offset of its final '}', found by
// counting braces outside quoted strings; npos when the text has no such section.
std::size_t section_end(std::string_view text, std::string_view name) {
    std::size_t at = text.find(name);
    if (at == std::string_view::npos)
        return at;
    at = text.find('{', at);
    int depth = 0;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quoted) {
            if (c == '\\')
                ++at;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return at;
        }
    }
    return std::string_view::npos;
}

struct Spare {
    xkb_keycode_t keycode = XKB_KEYCODE_INVALID;
    bool named = false;  // the keycodes section names it already
};

// The highest key that types nothing in `keymap`: one it names but gives no symbols to, else
// one it does not name at all (which then needs a name of its own). X11 keycodes end at 255,
// and XWayland hands the keymap to its X11 programs.
Spare find_spare(xkb_keymap* keymap) {
    const xkb_keycode_t low = xkb_keymap_min_keycode(keymap);
    const xkb_keycode_t high = xkb_keymap_max_keycode(keymap);
    Spare unnamed;
    for (xkb_keycode_t keycode = 255; keycode >= 9; --keycode) {
        const char* name =
            keycode >= low && keycode <= high ? xkb_keymap_key_get_name(keymap, keycode) : nullptr;
        if (name == nullptr) {
            if (unnamed.keycode == XKB_KEYCODE_INVALID)
                unnamed.keycode = keycode;
        } else if (xkb_keymap_num_layouts_for_key(keymap, keycode) == 0) {
            return {keycode, true};
        }
    }
    return unnamed;
}

}  // namespace

std::optional<KeymapWithCharacter> keymap_with_character(std::string_view base,
                                                         char32_t character) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF))
        return std::nullopt;  // no character at all
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    std::array<char, 64> keysym_name{};
    const int length = xkb_keysym_get_name(keysym, keysym_name.data(), keysym_name.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= keysym_name.size())
        return std::nullopt;
    const Context context(xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return std::nullopt;
    const Keymap keymap = compile(context.get(), base);
    if (!keymap)
        return std::nullopt;
    const Spare spare = find_spare(keymap.get());
    if (spare.keycode == XKB_KEYCODE_INVALID)
        return std::nullopt;

    std::string text(base);
    const std::string name = spare.named ? xkb_keymap_key_get_name(keymap.get(), spare.keycode)
                                         : std::string(kSpareName);
    // From the last section to the first, so that each insertion leaves the place of the next
    // where it was found: keycodes, types, symbols is their order in every keymap xkb writes.
    const std::size_t symbols_end = section_end(text, "xkb_symbols");
    if (symbols_end == std::string::npos)
        return std::nullopt;
    text.insert(symbols_end, "\tkey <" + name + "> { type = \"" + std::string(kTypeName) +
                                 "\", [ " + keysym_name.data() + " ] };\n");
    const std::size_t types_end = section_end(text, "xkb_types");
    if (types_end == std::string::npos || types_end > text.find("xkb_symbols"))
        return std::nullopt;
    text.insert(types_end, kType);
    if (!spare.named) {
        const std::size_t keycodes_end = section_end(text, "xkb_keycodes");
        if (keycodes_end == std::string::npos)
            return std::nullopt;
        text.insert(keycodes_end, "\t<" + name + "> = " + std::to_string(spare.keycode) + ";\n");
    }

    // Proven by compiling it: the key must type the character and nothing else.
    const Keymap edited = compile(context.get(), text);
    if (!edited)
        return std::nullopt;
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(edited.get(), spare.keycode, 0, 0, &syms) != 1 ||
        syms[0] != keysym || xkb_keymap_num_levels_for_key(edited.get(), spare.keycode, 0) != 1)
        return std::nullopt;
    return KeymapWithCharacter{std::move(text), spare.keycode};
}

std::string default_keymap() {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return {};
    const Keymap keymap(
        xkb_keymap_new_from_names(context.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return {};
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    if (text == nullptr)
        return {};
    std::string result(text);
    free(text);  // NOLINT(cppcoreguidelines-no-malloc): xkbcommon's allocation
    return result;
}

}  // namespace platform::wlroots
