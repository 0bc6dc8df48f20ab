// Which input events the Windows backend sends for a click or a character, against a made-up
// layout, so no key reaches the system.

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/win32/win32_keys.h"
#include "support/win32_table_layout.h"

namespace platform::win32 {
namespace {

using testsupport::ScrambledLayout;
using testsupport::TableLayout;

// A US-like layout plus a few keys that exercise the other paths. Caps Lock acts as Shift on
// the keys in `caps_keys` (the letters).
TableLayout us_like() {
    TableLayout layout;
    layout.keys = {
        {L'a', 0x041},      {L'A', 0x141},  // Shift
        {L'e', 0x045},      {L'E', 0x145},  //
        {L'1', 0x031},      {L'!', 0x131},
        {L'@', 0x651},       // Ctrl+Alt (AltGr) + Q, as on a German layout
        {L'\u00F7', 0x06F},  // VK_DIVIDE: an extended key
        {L'x', 0x058},       // a key without a scan code
        {L'\u30AB', 0x841},  // needs the Hankaku shift state
        {L'\r', 0x00D},      // VK_RETURN
        {L'^', 0x0DD},       // VK_OEM_6, a dead key as on a French layout
        {L'\u00A8', 0x1DD},  // Shift + the same key: a plain key here
    };
    layout.dead = {{VK_OEM_6, 0}};
    layout.caps_keys = {'A', 'E', 'Q', 'X'};
    layout.scan_codes = {
        {0x41, 0x1E}, {0x45, 0x12},   {0x31, 0x02},      {0x51, 0x10},        {0x0D, 0x1C},
        {0xDD, 0x1A}, {0x6F, 0xE035}, {VK_LSHIFT, 0x2A}, {VK_LCONTROL, 0x1D}, {VK_LMENU, 0x38},
    };
    return layout;
}

// "vk/scan[+e0] down|up" for a scan-code event, "vk NN down|up" for one without a scan code,
// "U+NNNN down|up" for a Unicode event.
std::string describe(const INPUT& input) {
    char text[48];
    const KEYBDINPUT& key = input.ki;
    const char* direction = (key.dwFlags & KEYEVENTF_KEYUP) ? "up" : "down";
    if (input.type != INPUT_KEYBOARD) {
        std::snprintf(text, sizeof text, "not a key");
    } else if (key.dwFlags & KEYEVENTF_UNICODE) {
        std::snprintf(text, sizeof text, "U+%04X%s %s", key.wScan, key.wVk ? " with vk" : "",
                      direction);
    } else if (key.dwFlags & KEYEVENTF_SCANCODE) {
        std::snprintf(text, sizeof text, "%02X/%02X%s %s", key.wVk, key.wScan,
                      (key.dwFlags & KEYEVENTF_EXTENDEDKEY) ? "+e0" : "", direction);
    } else {
        std::snprintf(text, sizeof text, "vk %02X %s", key.wVk, direction);
    }
    return text;
}

std::vector<std::string> describe(const std::vector<INPUT>& inputs) {
    std::vector<std::string> out;
    for (const INPUT& input : inputs)
        out.push_back(describe(input));
    return out;
}

struct StrokeCase {
    const char* label;
    char32_t character;
    std::vector<std::string> down;
    std::vector<std::string> up;
};

TEST(PlanKeyStrokes, SendsScanCodesWithModifiersOrFallsBackToUnicode) {
    const StrokeCase cases[] = {
        {"plain key", U'a', {"41/1E down"}, {"41/1E up"}},
        {"shifted key: the key is released before Shift",
         U'A',
         {"A0/2A down", "41/1E down"},
         {"41/1E up", "A0/2A up"}},
        {"digit row", U'!', {"A0/2A down", "31/02 down"}, {"31/02 up", "A0/2A up"}},
        {"AltGr as left Ctrl and left Alt",
         U'@',
         {"A2/1D down", "A4/38 down", "51/10 down"},
         {"51/10 up", "A4/38 up", "A2/1D up"}},
        {"extended scan code", U'\u00F7', {"6F/35+e0 down"}, {"6F/35+e0 up"}},
        {"control character on a key", U'\r', {"0D/1C down"}, {"0D/1C up"}},
        {"key without scan code goes by virtual key", U'x', {"vk 58 down"}, {"vk 58 up"}},
        {"character on no key", U'\u20AC', {"U+20AC down"}, {"U+20AC up"}},
        {"dead key would type nothing yet", U'^', {"U+005E down"}, {"U+005E up"}},
        {"the dead key's other level types at once",
         U'\u00A8',
         {"A0/2A down", "DD/1A down"},
         {"DD/1A up", "A0/2A up"}},
        {"unreproducible shift state", U'\u30AB', {"U+30AB down"}, {"U+30AB up"}},
        {"surrogate pair keeps its order both ways",
         U'\U0001F600',
         {"U+D83D down", "U+DE00 down"},
         {"U+D83D up", "U+DE00 up"}},
    };
    for (const StrokeCase& c : cases) {
        TableLayout layout = us_like();
        const std::optional<KeyStrokes> strokes = plan_key_strokes(c.character, layout);
        ASSERT_TRUE(strokes) << c.label;
        EXPECT_EQ(describe(key_inputs(strokes->down)), c.down) << c.label;
        EXPECT_EQ(describe(key_inputs(strokes->up)), c.up) << c.label;
    }
}

// French-like digit row: "&" on the digit key, "1" with Shift, and Caps Lock acting as Shift
// Lock there too.
TableLayout azerty_like() {
    TableLayout layout = us_like();
    layout.keys = {{L'&', 0x031}, {L'1', 0x131}, {L'a', 0x051}, {L'A', 0x151}};
    layout.caps_keys = {'1', 'Q'};
    return layout;
}

// A key whose Caps Lock levels are characters of their own: "\u00FC" plain, "\u00E8" with
// Shift, "\u00DC" and "\u00C8" under Caps Lock, as on a Swiss layout.
TableLayout own_caps_levels() {
    TableLayout layout = us_like();
    layout.keys = {{L'\u00FC', 0x0BA}, {L'\u00E8', 0x1BA}};
    layout.caps_only = {{{0xBA, 0}, L'\u00DC'}, {{0xBA, 1}, L'\u00C8'}};
    layout.scan_codes[0xBA] = 0x27;
    return layout;
}

TEST(PlanKeyStrokes, CapsLockFlipsShiftWhereItActsAsShiftAndFallsBackToUnicodeElsewhere) {
    struct CapsCase {
        const char* label;
        TableLayout (*layout)();
        bool caps;
        char32_t character;
        std::vector<std::string> down;
    };
    const auto us = us_like;
    const CapsCase cases[] = {
        {"letter, off", us, false, U'e', {"45/12 down"}},
        {"capital, off", us, false, U'E', {"A0/2A down", "45/12 down"}},
        {"digit, off", us, false, U'1', {"31/02 down"}},
        {"shifted digit, off", us, false, U'!', {"A0/2A down", "31/02 down"}},
        {"letter, on: Shift undoes Caps Lock", us, true, U'e', {"A0/2A down", "45/12 down"}},
        {"capital, on: no Shift", us, true, U'E', {"45/12 down"}},
        {"digit, on: Caps Lock leaves digits alone", us, true, U'1', {"31/02 down"}},
        {"shifted digit, on", us, true, U'!', {"A0/2A down", "31/02 down"}},
        {"AltGr level, on: out of Caps Lock's reach",
         us,
         true,
         U'@',
         {"A2/1D down", "A4/38 down", "51/10 down"}},
        {"control character, on", us, true, U'\r', {"0D/1C down"}},
        {"dead key, on", us, true, U'^', {"U+005E down"}},
        {"on no key, on", us, true, U'\u20AC', {"U+20AC down"}},
        {"shift-lock digit row, off", azerty_like, false, U'1', {"A0/2A down", "31/02 down"}},
        {"shift-lock digit row, on", azerty_like, true, U'1', {"31/02 down"}},
        {"shift-lock digit row's symbol, on",
         azerty_like,
         true,
         U'&',
         {"A0/2A down", "31/02 down"}},
        {"own Caps Lock level, off", own_caps_levels, false, U'\u00FC', {"BA/27 down"}},
        {"own Caps Lock level, on", own_caps_levels, true, U'\u00FC', {"U+00FC down"}},
        {"own Caps Lock level with Shift, on", own_caps_levels, true, U'\u00E8', {"U+00E8 down"}},
    };
    for (const CapsCase& c : cases) {
        TableLayout layout = c.layout();
        layout.caps = c.caps;
        const std::optional<KeyStrokes> strokes = plan_key_strokes(c.character, layout);
        ASSERT_TRUE(strokes) << c.label;
        EXPECT_EQ(describe(key_inputs(strokes->down)), c.down) << c.label;
        // The releases undo the presses in reverse, whatever Caps Lock chose.
        std::vector<std::string> up;
        for (auto it = c.down.rbegin(); it != c.down.rend(); ++it)
            up.push_back(it->substr(0, it->size() - 4) + "up");
        EXPECT_EQ(describe(key_inputs(strokes->up)), up) << c.label;
        // The plan runs for every press, up to a thousand a second: with Caps Lock off it asks
        // the layout nothing more than before.
        if (!c.caps) {
            EXPECT_EQ(layout.typed_calls, 0u) << c.label;
        }
    }
}

TEST(PlanKeyStrokes, SkipsWhatCannotBeTyped) {
    TableLayout layout = us_like();
    for (const char32_t character : {char32_t{0}, char32_t{0xD800}, char32_t{0xDFFF},
                                     char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
        EXPECT_FALSE(plan_key_strokes(character, layout))
            << std::hex << static_cast<std::uint32_t>(character);
    }
}

// The identity of a key event apart from its direction.
std::tuple<DWORD, WORD, WORD, DWORD> key_of(const INPUT& input) {
    return {input.type, input.ki.wVk, input.ki.wScan, input.ki.dwFlags & ~DWORD{KEYEVENTF_KEYUP}};
}

// Every 32-bit value the worker could hand over, on two layouts with Caps Lock off and on: a plan
// whose every press has its release (so no key is left down), or a refusal for exactly the values
// that are no character. The domain is small enough to walk whole instead of fuzzing it.
TEST(PlanKeyStrokes, EveryCodePointGetsABalancedPlanAndOnlyNonCharactersAreRefused) {
    TableLayout table = us_like();
    TableLayout table_caps = us_like();
    table_caps.caps = true;
    ScrambledLayout scrambled;
    ScrambledLayout scrambled_caps;
    scrambled_caps.caps = true;
    std::vector<char32_t> values;
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        values.push_back(c);
    for (std::uint64_t v = 0x110000; v <= 0xFFFFFFFFu; v = v * 3 + 1)
        values.push_back(static_cast<char32_t>(v));
    values.push_back(0xFFFFFFFF);
    int failures = 0;
    for (KeyLayout* layout :
         std::initializer_list<KeyLayout*>{&table, &table_caps, &scrambled, &scrambled_caps}) {
        for (const char32_t c : values) {
            const bool character = c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
            const std::optional<KeyStrokes> strokes = plan_key_strokes(c, *layout);
            bool sound = strokes.has_value() == character;
            if (sound && strokes) {
                std::multiset<std::tuple<DWORD, WORD, WORD, DWORD>> pressed;
                std::multiset<std::tuple<DWORD, WORD, WORD, DWORD>> released;
                for (const INPUT& input : key_inputs(strokes->down)) {
                    sound = sound && input.type == INPUT_KEYBOARD &&
                            !(input.ki.dwFlags & KEYEVENTF_KEYUP);
                    pressed.insert(key_of(input));
                }
                for (const INPUT& input : key_inputs(strokes->up)) {
                    sound = sound && input.type == INPUT_KEYBOARD &&
                            (input.ki.dwFlags & KEYEVENTF_KEYUP);
                    released.insert(key_of(input));
                }
                sound = sound && !strokes->down.empty() && pressed == released;
            }
            if (!sound && ++failures <= 10) {
                ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

TEST(ClickInputs, PressAndReleaseTheButtonWhereThePointerIs) {
    struct Case {
        MouseButton button;
        DWORD down;
        DWORD up;
    };
    for (const Case& c : {Case{MouseButton::left, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP},
                          Case{MouseButton::right, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP}}) {
        const std::array<INPUT, 2> inputs = click_inputs(c.button);
        EXPECT_EQ(inputs[0].type, static_cast<DWORD>(INPUT_MOUSE));
        EXPECT_EQ(inputs[1].type, static_cast<DWORD>(INPUT_MOUSE));
        EXPECT_EQ(inputs[0].mi.dwFlags, c.down);
        EXPECT_EQ(inputs[1].mi.dwFlags, c.up);
        for (const INPUT& input : inputs) {
            EXPECT_EQ(input.mi.dx, 0);
            EXPECT_EQ(input.mi.dy, 0);
        }
    }
}

}  // namespace
}  // namespace platform::win32
