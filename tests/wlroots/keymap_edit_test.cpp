// The virtual keyboard's keymap: the seat's own plus one character on a spare key.

#include "platform/wlroots/keymap_edit.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::wlroots {
namespace {

// Edits keymap text and compiles it with libxkbcommon before and after, so the two compiled
// keymaps can be compared key by key. Xkb owns the context for these compiles and turns a layout
// name into full keymap text. That text goes through keymap_with_character, whose result carries
// the new text and the keycode that types the character. The remaining tests feed it input it must
// refuse, a keymap with no named key free, and the built-in default keymap.
struct Xkb {
    // Environment names are off so that XKB_DEFAULT_* variables on the machine running the tests
    // cannot influence the layouts.
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref};

    // Text that does not compile gives a null pointer, which the tests use as the check that a
    // keymap is valid.
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> compile(const std::string& text) {
        return {xkb_keymap_new_from_string(context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                           XKB_KEYMAP_COMPILE_NO_FLAGS),
                xkb_keymap_unref};
    }
    std::string layout(const char* name) {
        const xkb_rule_names names{"evdev", "pc105", name, "", ""};
        std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
            xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS),
            xkb_keymap_unref);
        // The string is allocated for the caller, so it is copied and then released with free, not
        // delete.
        char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
        std::string result(text);
        free(text);
        return result;
    }
};

// Every keysym of every key at every level, for "nothing else changed".
std::vector<std::vector<xkb_keysym_t>> all_symbols(xkb_keymap* keymap, xkb_keycode_t except) {
    std::vector<std::vector<xkb_keysym_t>> keys;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap);
         ++key) {
        std::vector<xkb_keysym_t> symbols;
        if (key != except) {
            for (xkb_layout_index_t layout = 0;
                 layout < xkb_keymap_num_layouts_for_key(keymap, key); ++layout) {
                for (xkb_level_index_t level = 0;
                     level < xkb_keymap_num_levels_for_key(keymap, key, layout); ++level) {
                    const xkb_keysym_t* syms = nullptr;
                    const int n =
                        xkb_keymap_key_get_syms_by_level(keymap, key, layout, level, &syms);
                    symbols.insert(symbols.end(), syms, syms + n);
                    // Without it, one level holding a and b would flatten to the same list as two
                    // levels holding a and then b. With it they differ: a b 0 against a 0 b 0.
                    symbols.push_back(XKB_KEY_NoSymbol);  // level separator
                }
            }
        }
        // The excepted key still gets an entry, an empty one, so that index i stands for the
        // lowest keycode plus i in both keymaps.
        keys.push_back(symbols);
    }
    return keys;
}

struct Case {
    const char* layout;
    char32_t character;
    const char* name;
};

class KeymapWithCharacterTest : public ::testing::TestWithParam<Case> {};

// The added key types the character at its one level, under any modifier, and every key of
// the seat's keymap still types what it did: an X11 program decodes earlier keys with it.
TEST_P(KeymapWithCharacterTest, AddsTheCharacterOnASpareKeyAndChangesNoOtherKey) {
    Xkb xkb;
    const std::string base = xkb.layout(GetParam().layout);
    const auto edited = keymap_with_character(base, GetParam().character);
    ASSERT_TRUE(edited);
    const auto before = xkb.compile(base);
    const auto after = xkb.compile(edited->text);
    ASSERT_TRUE(after);
    EXPECT_EQ(xkb_keymap_num_layouts_for_key(before.get(), edited->keycode), 0U)
        << "the key was in use";

    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(after.get()),
                                                                 xkb_state_unref);
    // Shift and Caps Lock in effect: a one-level key ignores both.
    const xkb_mod_mask_t shift = 1U << xkb_keymap_mod_get_index(after.get(), XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t caps = 1U << xkb_keymap_mod_get_index(after.get(), XKB_MOD_NAME_CAPS);
    for (const xkb_mod_mask_t mods : {0U, shift, caps}) {
        // The mask goes in as depressed modifiers even for Caps Lock. Lookup uses the union of
        // depressed, latched and locked, so this counts as in effect. xkb_state_key_get_one_sym
        // also upper-cases its result when Caps Lock is active and the key's type does not consume
        // it, so a small e passes only if the added key's type does.
        xkb_state_update_mask(state.get(), mods, 0, 0, 0, 0, 0);
        EXPECT_EQ(xkb_state_key_get_one_sym(state.get(), edited->keycode),
                  xkb_utf32_to_keysym(GetParam().character))
            << "modifiers " << mods;
    }
    EXPECT_EQ(all_symbols(before.get(), edited->keycode),
              all_symbols(after.get(), edited->keycode));
    // The added key has to fit in the keycode range the keymap already declares, not extend it.
    EXPECT_EQ(xkb_keymap_max_keycode(before.get()), xkb_keymap_max_keycode(after.get()));
}

// The us layout already types e and E, and they must still get a key of their own. The smile lies
// beyond the 16-bit range: U+1F642 becomes keysym 0x0101F642.
INSTANTIATE_TEST_SUITE_P(Characters, KeymapWithCharacterTest,
                         ::testing::Values(Case{"us", U'e', "UsE"}, Case{"us", U'E', "UsCapitalE"},
                                           Case{"us", U'ж', "UsZhe"}, Case{"us", U'€', "UsEuro"},
                                           Case{"us", U'🙂', "UsSmile"}, Case{"de", U'e', "DeE"},
                                           Case{"ru", U'q', "RuQ"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only ASCII letters, digits and underscores here,
                             // so the character itself cannot serve as the name.
                             return std::string(info.param.name);
                         });

// Both a bad text and a bad character give an empty result. 0xD800 opens the surrogate range and
// 0x110000 is one past the last code point. The final case keeps 20 characters counted from the
// start of the word xkb_symbols, which takes 11 of them, so the cut falls just after the section
// begins.
TEST(KeymapWithCharacter, RefusesWhatCannotBeTyped) {
    Xkb xkb;
    const std::string base = xkb.layout("us");
    EXPECT_FALSE(keymap_with_character("not a keymap", U'e'));
    EXPECT_FALSE(keymap_with_character("", U'e'));
    EXPECT_FALSE(keymap_with_character(base, 0xD800)) << "a lone surrogate";
    EXPECT_FALSE(keymap_with_character(base, 0x110000)) << "past Unicode";
    // Cut short: no section end to insert before.
    EXPECT_FALSE(keymap_with_character(base.substr(0, base.find("xkb_symbols") + 20), U'e'));
}

// A keymap that names every keycode it has and gives each a symbol still gets one: a key it
// does not name, with a name of its own.
TEST(KeymapWithCharacter, NamesAKeyWhenEveryNamedKeyIsInUse) {
    // Keycodes 8 to 255 are allowed but only 10 and 11 have names, and both carry a symbol, so a
    // free keycode exists only among the unnamed ones. The includes are looked up in the installed
    // XKB data.
    const std::string base = R"(xkb_keymap {
xkb_keycodes "small" { minimum = 8; maximum = 255; <AE01> = 10; <AE02> = 11; };
xkb_types "basic" { include "basic" };
xkb_compat "basic" { include "basic" };
xkb_symbols "small" { name[group1] = "Small"; key <AE01> { [ 1 ] }; key <AE02> { [ 2 ] }; };
};)";
    Xkb xkb;
    ASSERT_TRUE(xkb.compile(base)) << "the fixture must compile";
    const auto edited = keymap_with_character(base, U'ж');
    ASSERT_TRUE(edited);
    EXPECT_NE(edited->keycode, 10U);
    EXPECT_NE(edited->keycode, 11U);
    const auto after = xkb.compile(edited->text);
    ASSERT_TRUE(after);
    const xkb_keysym_t* syms = nullptr;
    // The count is asserted first because syms points to nothing usable when the level has no
    // symbol.
    ASSERT_EQ(xkb_keymap_key_get_syms_by_level(after.get(), 10, 0, 0, &syms), 1);
    EXPECT_EQ(syms[0], XKB_KEY_1);
}

TEST(DefaultKeymap, CompilesAndTypesLatinLetters) {
    Xkb xkb;
    const auto keymap = xkb.compile(default_keymap());
    ASSERT_TRUE(keymap);
    // XKB names keys by position, and AC01 is the first letter key of the home row. A name the
    // keymap lacks gives XKB_KEYCODE_INVALID.
    EXPECT_NE(xkb_keymap_key_by_name(keymap.get(), "AC01"), XKB_KEYCODE_INVALID);
}

}  // namespace
}  // namespace platform::wlroots
