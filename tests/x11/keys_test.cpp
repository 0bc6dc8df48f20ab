// Keysym arithmetic of the X11 backend, on keymaps compiled locally: no display needed.

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <ostream>
#include <string>

#include "platform/input.h"
#include "platform/x11/x11_keys.h"

namespace platform::x11 {
// Checks both directions of key translation: a keycode with its keysyms becomes a Key, and a
// wanted character becomes a keysym, then a keycode with or without Shift. Some tests pass keysyms
// straight in; those on CompiledKeymap need a real xkb keymap and must load it before they lock a
// modifier or search. The expected keycodes hold for keymaps built from the evdev rules and the
// pc105 model. The printer sits in this namespace because googletest finds it by
// argument-dependent lookup.
void PrintTo(const KeyChoice& c, std::ostream* os) {
    *os << "{keycode " << c.keycode << (c.shift ? ", shift}" : "}");
}
}  // namespace platform::x11

namespace {

using platform::Key;
using namespace platform::x11;

// evdev keycodes of the keys used below (pc105).
constexpr xkb_keycode_t kKeyQ = 24;
constexpr xkb_keycode_t kKeyE = 26;
constexpr xkb_keycode_t kKeyA = 38;
constexpr xkb_keycode_t kKeySemicolon = 47;  // ж on the Russian layout
constexpr xkb_keycode_t kKeyShiftL = 50;
constexpr xkb_keycode_t kKeyF6 = 72;

// One row for make_key: level0 and current go in, the rest must come out. The q key under Caps
// Lock has level0 q and current Q, so its code stays that of q while its character is Q.
struct MakeKeyCase {
    const char* label;
    xkb_keysym_t level0;
    xkb_keysym_t current;
    // Comes from level0; if that is NoSymbol, from current; if both are, from the keycode combined
    // with kKeycodeOnlyFlag.
    std::uint32_t code;
    std::optional<char32_t> character;
    std::string name;
    // Falls back in steps: the character if there is one, else the name, else the keycode in angle
    // brackets, as in <200>.
    std::string text;
};

void PrintTo(const MakeKeyCase& c, std::ostream* os) {
    *os << c.label;
}

class MakeKey : public testing::TestWithParam<MakeKeyCase> {};

TEST_P(MakeKey, BuildsCodeCharacterAndName) {
    const MakeKeyCase& c = GetParam();
    const Key key = make_key(200, c.level0, c.current);
    EXPECT_EQ(key.code, c.code);
    EXPECT_EQ(key.character, c.character);
    EXPECT_EQ(key.name, c.name);
    EXPECT_EQ(key.text(), c.text);
}

// The keypad rows show why code and character come from different keysyms: with Num Lock on,
// level0 KP_End and current KP_1 give code KP_End and character 1; with it off the code is the
// same, but the key has only the name kp_end.
INSTANTIATE_TEST_SUITE_P(
    Keysyms, MakeKey,
    testing::Values(
        MakeKeyCase{"letter", XKB_KEY_q, XKB_KEY_q, XKB_KEY_q, U'q', "", "q"},
        MakeKeyCase{"capital_keeps_level0_code", XKB_KEY_q, XKB_KEY_Q, XKB_KEY_q, U'Q', "", "Q"},
        MakeKeyCase{"cyrillic", XKB_KEY_Cyrillic_zhe, XKB_KEY_Cyrillic_ZHE, XKB_KEY_Cyrillic_zhe,
                    U'Ж', "", "Ж"},
        MakeKeyCase{"digit", XKB_KEY_1, XKB_KEY_exclam, XKB_KEY_1, U'!', "", "!"},
        MakeKeyCase{"function_key", XKB_KEY_F6, XKB_KEY_F6, XKB_KEY_F6, std::nullopt, "f6", "f6"},
        MakeKeyCase{"escape", XKB_KEY_Escape, XKB_KEY_Escape, XKB_KEY_Escape, std::nullopt, "esc",
                    "esc"},
        MakeKeyCase{"modifier", XKB_KEY_Shift_L, XKB_KEY_Shift_L, XKB_KEY_Shift_L, std::nullopt,
                    "shift_l", "shift_l"},
        // Return, Tab and Delete map to control characters, which show nothing.
        MakeKeyCase{"return", XKB_KEY_Return, XKB_KEY_Return, XKB_KEY_Return, std::nullopt, "enter",
                    "enter"},
        MakeKeyCase{"shifted_tab", XKB_KEY_Tab, XKB_KEY_ISO_Left_Tab, XKB_KEY_Tab, std::nullopt,
                    "iso_left_tab", "iso_left_tab"},
        MakeKeyCase{"delete", XKB_KEY_Delete, XKB_KEY_Delete, XKB_KEY_Delete, std::nullopt,
                    "delete", "delete"},
        MakeKeyCase{"space_is_named", XKB_KEY_space, XKB_KEY_space, XKB_KEY_space, std::nullopt,
                    "space", "space"},
        MakeKeyCase{"keypad_numlock_on", XKB_KEY_KP_End, XKB_KEY_KP_1, XKB_KEY_KP_End, U'1', "",
                    "1"},
        MakeKeyCase{"keypad_numlock_off", XKB_KEY_KP_End, XKB_KEY_KP_End, XKB_KEY_KP_End,
                    std::nullopt, "kp_end", "kp_end"},
        MakeKeyCase{"dead_key", XKB_KEY_dead_acute, XKB_KEY_dead_acute, XKB_KEY_dead_acute,
                    std::nullopt, "dead_acute", "dead_acute"},
        MakeKeyCase{"only_shifted_level", XKB_KEY_NoSymbol, XKB_KEY_Eacute, XKB_KEY_Eacute, U'É',
                    "", "É"},
        MakeKeyCase{"no_keysym_at_all", XKB_KEY_NoSymbol, XKB_KEY_NoSymbol, kKeycodeOnlyFlag | 200,
                    std::nullopt, "", "<200>"}),
    [](const testing::TestParamInfo<MakeKeyCase>& info) { return std::string(info.param.label); });

TEST(KeyValue, F6KeyIsTheNamedF6) {
    const Key f6 = platform::f6_key();
    EXPECT_EQ(f6.code, static_cast<std::uint32_t>(XKB_KEY_F6));
    EXPECT_EQ(f6.name, "f6");
    EXPECT_FALSE(f6.character);
    // Equal although f6_key is given no keycode: once a keysym exists, the keycode plays no part
    // in identity.
    EXPECT_EQ(f6, make_key(kKeyF6, XKB_KEY_F6, XKB_KEY_F6));
}

TEST(KeyValue, KeysWithoutKeysymDifferByKeycodeAndNeverEqualARealKeysym) {
    // With no keysym on either level the keycode goes into the code, so 200 and 201 stay apart,
    // yet the same key equals itself on the next press.
    EXPECT_FALSE(make_key(200, 0, 0) == make_key(201, 0, 0));
    EXPECT_EQ(make_key(200, 0, 0), make_key(200, 0, 0));
    // Keycode 0xc3 must not collide with keysym 0xc3 (Agrave).
    EXPECT_FALSE(make_key(0xc3, 0, 0) == make_key(30, XKB_KEY_Agrave, XKB_KEY_Agrave));
}

TEST(KeysymForCharacter, MapsCharactersAndRejectsWhatNoKeyTypes) {
    EXPECT_EQ(keysym_for_character(U'a'), static_cast<xkb_keysym_t>(XKB_KEY_a));
    EXPECT_EQ(keysym_for_character(U'E'), static_cast<xkb_keysym_t>(XKB_KEY_E));
    EXPECT_EQ(keysym_for_character(U' '), static_cast<xkb_keysym_t>(XKB_KEY_space));
    EXPECT_EQ(keysym_for_character(U'é'), static_cast<xkb_keysym_t>(XKB_KEY_eacute));
    EXPECT_EQ(keysym_for_character(U'ж'), static_cast<xkb_keysym_t>(XKB_KEY_Cyrillic_zhe));
    // Code points without a legacy keysym use the direct Unicode encoding.
    EXPECT_EQ(keysym_for_character(U'\U0001F600'), 0x0101F600u);
    EXPECT_EQ(keysym_for_character(U'\t'), static_cast<xkb_keysym_t>(XKB_KEY_Tab));
    EXPECT_EQ(keysym_for_character(U'\x1b'), static_cast<xkb_keysym_t>(XKB_KEY_Escape));
    // The edges of the two control ranges, 0x00 to 0x1F and 0x80 to 0x9F, and the noncharacter
    // 0xFFFE. Tab and Escape lie in the first range but pass above, as they have keys.
    for (const char32_t control : {0x00, 0x01, 0x1F, 0x80, 0x9F, 0xFFFE}) {
        EXPECT_EQ(keysym_for_character(control), static_cast<xkb_keysym_t>(XKB_KEY_NoSymbol))
            << static_cast<unsigned>(control);
    }
    EXPECT_EQ(keysym_for_character(0xD800), static_cast<xkb_keysym_t>(XKB_KEY_NoSymbol));
    EXPECT_EQ(keysym_for_character(0x110000), static_cast<xkb_keysym_t>(XKB_KEY_NoSymbol));
    // Covers wrap-around: adding the Unicode keysym offset 0x01000000 to this value in 32 bits
    // would give 0x00FFFFFF, which no longer looks out of range.
    EXPECT_EQ(keysym_for_character(0xFFFFFFFF), static_cast<xkb_keysym_t>(XKB_KEY_NoSymbol));
}

TEST(KeysymName, IsLowerCaseAndEmptyForNoSymbol) {
    EXPECT_EQ(keysym_name(XKB_KEY_F12), "f12");
    EXPECT_EQ(keysym_name(XKB_KEY_Caps_Lock), "caps_lock");
    // Lower-casing merges names: kana_A and kana_a are two keysyms with one name here, so a name
    // is fit for display but does not identify a key.
    EXPECT_EQ(keysym_name(XKB_KEY_kana_A), "kana_a");
    EXPECT_EQ(keysym_name(XKB_KEY_NoSymbol), "");
}

// The same rows as SpecialKeyName in the Windows tests: a key reads the same on both.
TEST(KeysymName, SpecialKeysHaveTheShortNamesThatWindowsGivesThemToo) {
    // Lower-casing the xkb name is not enough for some rows: Prior would read prior, and Control_L
    // control_l.
    const struct {
        xkb_keysym_t sym;
        const char* name;
    } cases[] = {
        {XKB_KEY_Escape, "esc"},
        {XKB_KEY_Return, "enter"},
        {XKB_KEY_Tab, "tab"},
        {XKB_KEY_BackSpace, "backspace"},
        {XKB_KEY_space, "space"},
        {XKB_KEY_Shift_L, "shift_l"},
        {XKB_KEY_Shift_R, "shift_r"},
        {XKB_KEY_Control_L, "ctrl_l"},
        {XKB_KEY_Control_R, "ctrl_r"},
        {XKB_KEY_Alt_L, "alt_l"},
        {XKB_KEY_Alt_R, "alt_r"},
        {XKB_KEY_Super_L, "super_l"},
        {XKB_KEY_Super_R, "super_r"},
        {XKB_KEY_Caps_Lock, "caps_lock"},
        {XKB_KEY_Num_Lock, "num_lock"},
        {XKB_KEY_Scroll_Lock, "scroll_lock"},
        {XKB_KEY_Up, "up"},
        {XKB_KEY_Prior, "page_up"},
        {XKB_KEY_Next, "page_down"},
        {XKB_KEY_Insert, "insert"},
        {XKB_KEY_Delete, "delete"},
        {XKB_KEY_Print, "print"},
        {XKB_KEY_Pause, "pause"},
        {XKB_KEY_Menu, "menu"},
        {XKB_KEY_XF86AudioPlay, "play_pause"},
        {XKB_KEY_XF86AudioRaiseVolume, "volume_up"},
        {XKB_KEY_F6, "f6"},
        {XKB_KEY_F24, "f24"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keysym_name(c.sym), c.name) << c.name;
    }
}

// A keymap compiled from the installed XKB data, with its state.
class CompiledKeymap : public testing::Test {
protected:
    // A test may call this again to switch layouts; the new state starts with nothing locked. The
    // layout can be a comma-separated list: "us,ru" makes us layout 0, active at first, and ru
    // layout 1.
    void load(const char* layout) {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        ASSERT_TRUE(context_);
        const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
        keymap_.reset(
            xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_TRUE(keymap_) << "no XKB data for layout " << layout;
        state_.reset(xkb_state_new(keymap_.get()));
    }
    // Sets the whole state anew, so each call drops the modifier and layout of the call before. A
    // null modifier locks none: lock(nullptr, 1) only switches to the second layout.
    void lock(const char* modifier, xkb_layout_index_t layout = 0) {
        // Turns an index into a bit: Caps Lock has index 1, so its mask is 1 << 1 = 2. The
        // modifier must exist in the keymap, because an unknown name gives an index too large to
        // shift by.
        const xkb_mod_mask_t mask =
            modifier ? xkb_mod_mask_t{1} << xkb_keymap_mod_get_index(keymap_.get(), modifier) : 0;
        xkb_state_update_mask(state_.get(), 0, 0, mask, 0, 0, layout);
    }

    // The xkb objects are reference counted: a keymap holds its context and a state its keymap.
    // That is why load can replace the context first while the old keymap and state are still
    // around.
    struct ContextFree {
        void operator()(xkb_context* c) const { xkb_context_unref(c); }
    };
    struct KeymapFree {
        void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
    };
    struct StateFree {
        void operator()(xkb_state* s) const { xkb_state_unref(s); }
    };
    std::unique_ptr<xkb_context, ContextFree> context_;
    std::unique_ptr<xkb_keymap, KeymapFree> keymap_;
    std::unique_ptr<xkb_state, StateFree> state_;
};

TEST_F(CompiledKeymap, FindsUnshiftedAndShiftedKeys) {
    load("us");
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_a), (KeyChoice{kKeyA, false}));
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_E), (KeyChoice{kKeyE, true}));
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_exclam), (KeyChoice{10, true}));
}

TEST_F(CompiledKeymap, CapsLockSwapsWhichLetterNeedsShift) {
    load("us");
    lock(XKB_MOD_NAME_CAPS);
    // The search counts in the locked modifiers: with Caps Lock on, the bare key already gives E
    // and Shift turns it back to e. A result that ignored the lock would type the wrong case.
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_E), (KeyChoice{kKeyE, false}));
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_e), (KeyChoice{kKeyE, true}));
    // Digits are not letters: Caps Lock leaves them alone.
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_1), (KeyChoice{10, false}));
}

TEST_F(CompiledKeymap, CharactersOffTheLayoutOrBehindAltGrAreNotFound) {
    load("us");
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_eacute));
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_Cyrillic_zhe));
    // NoSymbol is also what keysym_for_character returns for a refused character, so its result
    // can be passed on to find_key without a check in between.
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_NoSymbol));
    load("de");
    // The answer holds a keycode and whether Shift is needed, which cannot express a level behind
    // AltGr.
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_EuroSign));  // AltGr+e
}

// Key texts that no key of the layout types get a keysym that carries the character, for the
// spare keycode, and no key of their own; control characters either have a key or none.
TEST_F(CompiledKeymap, UnusualCharactersAreTypedBySpareKeycodeOrRefused) {
    load("us");
    const struct {
        const char* what;
        char32_t character;
        bool keysym;  // some keysym types it
        bool on_us;   // a key of the us layout types it
    } rows[] = {
        {"combining acute", 0x0301, true, false},
        {"hebrew alef", 0x05D0, true, false},
        {"right-to-left mark", 0x200F, true, false},
        {"private use", 0xE000, true, false},
        {"emoji", 0x1F600, true, false},
        {"skin tone modifier", 0x1F3FD, true, false},
        {"tab", U'\t', true, true},
        {"NUL", 0x00, false, false},
        {"bell", 0x07, false, false},
        {"surrogate", 0xDC00, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const xkb_keysym_t sym = keysym_for_character(row.character);
        EXPECT_EQ(sym != XKB_KEY_NoSymbol, row.keysym);
        // Round trip: the emoji becomes keysym 0x0101F600, which xkb turns back into 0x1F600. The
        // tab row is below 0x20 and is checked only for having a keysym and a key.
        if (sym != XKB_KEY_NoSymbol && row.character >= 0x20) {
            EXPECT_EQ(xkb_keysym_to_utf32(sym), static_cast<std::uint32_t>(row.character));
        }
        EXPECT_EQ(find_key(state_.get(), sym).has_value(), row.on_us);
    }
    load("il");
    // The alef that us lacks has a key here, so its absence there came from the layout and not
    // from the keysym.
    EXPECT_TRUE(find_key(state_.get(), keysym_for_character(0x05D0)));
}

TEST_F(CompiledKeymap, SearchesTheActiveLayout) {
    load("us,ru");
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_Cyrillic_zhe));
    lock(nullptr, 1);
    EXPECT_EQ(find_key(state_.get(), XKB_KEY_Cyrillic_zhe), (KeyChoice{kKeySemicolon, false}));
    // Identity is the level-0 keysym of the active layout.
    EXPECT_EQ(key_for_press(state_.get(), kKeySemicolon).code,
              static_cast<std::uint32_t>(XKB_KEY_Cyrillic_zhe));
}

TEST_F(CompiledKeymap, SkippedKeycodesAreNotChosen) {
    load("us");
    // With its keycode left out, the letter has no other key on this layout, so the search ends
    // empty.
    const xkb_keycode_t skip[] = {kKeyA};
    EXPECT_FALSE(find_key(state_.get(), XKB_KEY_a, skip));
}

TEST_F(CompiledKeymap, KeyForPressFollowsModifiersButKeepsTheCode) {
    load("us");
    const Key plain = key_for_press(state_.get(), kKeyQ);
    lock(XKB_MOD_NAME_CAPS);
    const Key caps = key_for_press(state_.get(), kKeyQ);
    EXPECT_EQ(plain.character, U'q');
    EXPECT_EQ(caps.character, U'Q');
    // Equality goes by code and not by character: both presses have the code of q, so a key
    // matches with or without Caps Lock.
    EXPECT_EQ(plain, caps);
    EXPECT_EQ(key_for_press(state_.get(), kKeyF6), platform::f6_key());
    EXPECT_EQ(key_for_press(state_.get(), kKeyShiftL).name, "shift_l");
}

TEST_F(CompiledKeymap, FindsTheShiftKey) {
    load("us");
    // Takes the keymap and no state, so the result cannot depend on locked modifiers or the active
    // layout.
    EXPECT_EQ(find_level0_key(keymap_.get(), XKB_KEY_Shift_L), kKeyShiftL);
    EXPECT_FALSE(find_level0_key(keymap_.get(), XKB_KEY_Cyrillic_zhe));
}

}  // namespace
