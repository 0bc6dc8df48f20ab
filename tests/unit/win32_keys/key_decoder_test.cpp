// How the Windows listener turns low-level hook events into Keys, with a made-up translator in
// place of ToUnicodeEx and GetKeyNameTextW, and the hook's own samples of the key state.

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_key_decoder.h"

namespace platform::win32 {
namespace {

// Virtual keys the cases use beyond those the decoder names itself.
constexpr std::uint32_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkPause = 0x13,
                        kVkEscape = 0x1B, kVkSpace = 0x20, kVkPrior = 0x21, kVkNext = 0x22,
                        kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26,
                        kVkRight = 0x27, kVkDown = 0x28, kVkSnapshot = 0x2C, kVkInsert = 0x2D,
                        kVkDelete = 0x2E, kVkApps = 0x5D, kVkNumpad5 = 0x65, kVkF6 = 0x75,
                        kVkF7 = 0x76, kVkF12 = 0x7B, kVkVolumeUp = 0xAF, kVkPlayPause = 0xB3,
                        kVkOem2 = 0xBF, kVkOem8 = 0xDF, kVkOemAx = 0xE1;

// A US-like layout: letters follow Shift and Caps Lock, Ctrl gives control characters; the
// digit 1 gives "!" with Shift; VK_OEM_8 types two code points; VK_OEM_AX types an emoji.
class FakeTranslator final : public KeyTranslator {
public:
    std::u16string to_unicode(const HookEvent& event, const KeyboardState::Bytes& state) override {
        const bool shift = state[kVkShift] & 0x80;
        const bool ctrl = state[kVkControl] & 0x80;
        const bool caps = state[kVkCapital] & 0x01;
        if (event.vk >= 'A' && event.vk <= 'Z') {
            if (ctrl)
                return std::u16string(1, static_cast<char16_t>(event.vk - 'A' + 1));
            const bool upper = shift != caps;
            return std::u16string(1, static_cast<char16_t>(upper ? event.vk : event.vk + 32));
        }
        if (event.vk == '1')
            return shift ? u"!" : u"1";
        if (event.vk == kVkOem8)
            return u"ab";
        if (event.vk == kVkOemAx)
            return u"\xD83D\xDE00";
        return u"";
    }

    std::u16string key_name_text(const HookEvent& event) override {
        if (event.vk >= 'A' && event.vk <= 'Z')
            return std::u16string(1, static_cast<char16_t>(event.vk));
        if (event.vk == kVkOem8)
            return u"OEM 8";
        if (event.vk == 0xE8)
            return u"Stray \xD800 Half";
        return u"";
    }

    // As the real listener: what the hook sampled just before the press.
    bool was_down(const HookEvent& event, std::uint32_t vk) override {
        return vk <= 0xFF && event.down_before.test(vk);
    }
};

// Events as the hook hands them over. A press carries the hook's sample of the keys that were
// down just before it; the cases build it from the keys the script holds (Held below) unless a
// case says otherwise.
struct Step {
    enum Kind { down, up, packet_down, packet_up } kind;
    std::uint32_t code;  // virtual key, or UTF-16 unit for the packet steps
    std::uint32_t flags = 0;
    // Keys the hook's sample leaves out although the script holds them: their release happened
    // where the hook could not see it (the secure desktop).
    std::vector<std::uint32_t> released_unseen = {};
};

Step down(std::uint32_t vk, std::uint32_t flags = 0) {
    return {Step::down, vk, flags};
}
Step up(std::uint32_t vk, std::uint32_t flags = 0) {
    return {Step::up, vk, flags};
}
Step pdown(char16_t unit) {
    return {Step::packet_down, unit, kHookInjected};
}
Step pup(char16_t unit) {
    return {Step::packet_up, unit, kHookInjected | kHookUp};
}
std::vector<Step> times(Step step, int count) {
    return std::vector<Step>(static_cast<std::size_t>(count), step);
}
std::vector<Step> concat(std::initializer_list<std::vector<Step>> runs) {
    std::vector<Step> all;
    for (const auto& run : runs)
        all.insert(all.end(), run.begin(), run.end());
    return all;
}

// How a key reads in the tables: its name, else its character, else its code as the Windows
// backend's Key::text() writes it.
std::string shown(const Key& key) {
    if (!key.name.empty())
        return key.name;
    if (key.character) {
        std::string text;
        if (*key.character < 0x80)
            text += static_cast<char>(*key.character);
        else
            text = "U+" + std::to_string(static_cast<std::uint32_t>(*key.character));
        return text;
    }
    // Appended rather than "<" + ... + ">": GCC 12 at -O2 warns (-Wrestrict) on the temporary
    // that operator+ makes there, a known false positive of its own.
    std::string code = "<";
    code += std::to_string(key.code);
    code += '>';
    return code;
}

// Feeds the steps as the hook would: a press's sample holds every key the script holds down
// (the physical keyboard's truth), less the ones the step says were released unseen.
class Script {
public:
    std::vector<std::string> run(const std::vector<Step>& steps) {
        std::vector<std::string> keys;
        for (const Step& step : steps) {
            if (const std::optional<Key> key = feed(step))
                keys.push_back(shown(*key));
        }
        return keys;
    }

    std::optional<Key> feed(const Step& step) {
        HookEvent event;
        switch (step.kind) {
            case Step::packet_down:
            case Step::packet_up:
                event = {kVkPacket, step.code, step.flags};
                return decoder.feed(event);
            case Step::down:
                event = {step.code, 0, step.flags};
                for (std::uint32_t vk = 0; vk < 256; ++vk) {
                    if (held[vk])
                        event.down_before.set(vk);
                }
                for (const std::uint32_t vk : step.released_unseen) {
                    event.down_before.reset(vk);
                    held.reset(vk);
                }
                held.set(sided(step.code) & 0xFF);
                return decoder.feed(event);
            case Step::up:
                held.reset(sided(step.code) & 0xFF);
                return decoder.feed({step.code, 0, step.flags | kHookUp});
        }
        return std::nullopt;
    }

    FakeTranslator translator;
    KeyDecoder decoder{translator};
    std::bitset<256> held;
};

struct Case {
    const char* label;
    std::vector<Step> steps;
    std::vector<std::string> keys;  // every Key reported, in order, as shown()
};

// Which events are presses, and what each press reads as. The hook reports a held key's
// autorepeat as more downs without ups; only the first down of a key is a press.
TEST(KeyDecoder, ReportsEachPressOnceAndReadsItInTheStateOfTheMoment) {
    constexpr std::uint32_t kInj = kHookInjected;
    const Case cases[] = {
        {"a letter, down and up", {down('Q'), up('Q')}, {"q"}},
        {"a letter twice", {down('Q'), up('Q'), down('Q'), up('Q')}, {"q", "q"}},
        {"a release alone is nothing", {up('Q'), up(kVkF6)}, {}},
        {"held hotkey with ten repeats", concat({times(down(kVkF6), 11), {up(kVkF6)}}), {"f6"}},
        {"Ctrl held with repeats, then F7: the capture takes F7",
         concat({times(down(kVkLControl), 5), {down(kVkF7), up(kVkF7), up(kVkLControl)}}),
         {"ctrl_l", "f7"}},
        {"a letter repeating while Shift is held",
         concat({{down(kVkLShift)}, times(down('Q'), 4), {up('Q'), up(kVkLShift)}}),
         {"shift_l", "Q"}},
        {"Shift changes the character, not the key",
         {down(kVkLShift), down('1'), up('1'), up(kVkLShift), down('1')},
         {"shift_l", "!", "1"}},
        {"right Shift shifts too", {down(kVkRShift), down('1'), up('1')}, {"shift_r", "!"}},
        {"left and right Shift are two keys",
         {down(kVkLShift), down(kVkRShift), down(kVkLShift)},
         {"shift_l", "shift_r"}},
        {"Ctrl+Q types no character: the key's name",
         {down(kVkLControl), down('Q'), up('Q'), up(kVkLControl), down('Q')},
         {"ctrl_l", "q", "q"}},
        {"Caps Lock flips the letters on its press, not on its repeats",
         concat(
             {times(down(kVkCapital), 6),
              {up(kVkCapital), down('E'), up('E'), down(kVkCapital), up(kVkCapital), down('E')}}),
         {"caps_lock", "E", "caps_lock", "e"}},
        {"a captured Q, F6, then Q twice, each pressed and released by SendInput at once",
         {down('Q', kInj), up('Q', kInj | kHookUp), down(kVkF6, kInj), up(kVkF6, kInj | kHookUp),
          down('Q', kInj), up('Q', kInj | kHookUp), down('Q', kInj), up('Q', kInj | kHookUp)},
         {"q", "f6", "q", "q"}},
        {"injected keys decode as typed ones",
         {down('Q', kInj), up('Q', kInj | kHookUp), down('Q', kInj)},
         {"q", "q"}},
        {"injected side-less Shift is the left Shift",
         {down(kVkShift, kInj), down(kVkLShift, kInj), down(kVkShift, kInj), down('1', kInj)},
         {"shift", "!"}},
        {"side-less Shift released as the left one",
         {down(kVkShift, kInj), up(kVkLShift, kInj), down('1', kInj)},
         {"shift", "1"}},
        {"Ctrl+Alt+Del: releases swallowed, the modifiers no longer change characters",
         {down(kVkLControl), down(kVkLMenu), down(kVkDelete),
          Step{Step::down, 'Q', 0, {kVkLControl, kVkLMenu, kVkDelete}}, up('Q'), down(kVkDelete)},
         {"ctrl_l", "alt_l", "delete", "q", "delete"}},
        {"a key still held is no stale key", {down(kVkF6), down('Q'), down(kVkF6)}, {"f6", "q"}},
        {"unicode \"aa\": each packet down is a press",
         {pdown(u'a'), pup(u'a'), pdown(u'a'), pup(u'a')},
         {"a", "a"}},
        {"a unicode character between a key's repeats",
         {down(kVkF6), pdown(u'b'), down(kVkF6)},
         {"f6", "b"}},
        {"a surrogate pair is one character",
         {pdown(0xD83D), pdown(0xDE00), pup(0xDE00)},
         {"U+128512"}},
        {"stray surrogate halves are dropped",
         {pdown(0xDE00), pdown(0xD83D), down('Q'), pdown(0xDE00)},
         {"q"}},
        {"a control character packet has no character", {pdown(0x07)}, {"<2023>"}},
        {"two code points: the key name", {down(kVkOem8)}, {"oem 8"}},
        {"a key beyond the basic plane", {down(kVkOemAx)}, {"U+128512"}},
        {"no character, no name: the code", {down(0xFF)}, {"<255>"}},
        {"an unpaired surrogate in a key name", {down(0xE8)}, {"stray \xEF\xBF\xBD half"}},
    };
    for (const Case& c : cases) {
        Script script;
        EXPECT_EQ(script.run(c.steps), c.keys) << c.label;
    }
}

TEST(KeyDecoder, KeysCarryTheirCodeAndMatchWhateverTheyTyped) {
    Script script;
    const std::optional<Key> plain = script.feed(down('Q'));
    script.feed(up('Q'));
    script.feed(down(kVkLShift));
    const std::optional<Key> shifted = script.feed(down('Q'));
    ASSERT_TRUE(plain && shifted);
    EXPECT_EQ(plain->code, static_cast<std::uint32_t>('Q'));
    EXPECT_EQ(plain->name, "");
    EXPECT_EQ(*plain, *shifted);

    const std::optional<Key> f6 = script.feed(down(kVkF6));
    ASSERT_TRUE(f6);
    EXPECT_EQ(f6->code, kVkF6);
    EXPECT_FALSE(f6->character);
    const std::optional<Key> right_ctrl = script.feed(down(kVkRControl));
    ASSERT_TRUE(right_ctrl);
    EXPECT_EQ(right_ctrl->code, kVkRControl);

    const std::optional<Key> e_acute = script.feed(pdown(u'\u00E9'));
    const std::optional<Key> euro = script.feed(pdown(u'\u20AC'));
    ASSERT_TRUE(e_acute && euro);
    EXPECT_EQ(e_acute->character, U'\u00E9');
    EXPECT_EQ(e_acute->code, (0xE9u << 8) | kVkPacket);
    EXPECT_NE(*e_acute, *euro);
    EXPECT_EQ(*e_acute, packet_key(U'\u00E9'));
}

struct NameCase {
    std::uint32_t vk;
    const char* name;
};

// The same names as KeysymName in the X11 tests: a key reads the same on both.
TEST(SpecialKeyName, NamesTheSpecialKeysAndNothingElse) {
    const NameCase cases[] = {
        {kVkF1, "f1"},
        {kVkF6, "f6"},
        {kVkF12, "f12"},
        {kVkF24, "f24"},
        {kVkEscape, "esc"},
        {kVkReturn, "enter"},
        {kVkTab, "tab"},
        {kVkBack, "backspace"},
        {kVkSpace, "space"},
        {kVkLShift, "shift_l"},
        {kVkRShift, "shift_r"},
        {kVkLControl, "ctrl_l"},
        {kVkRControl, "ctrl_r"},
        {kVkLMenu, "alt_l"},
        {kVkRMenu, "alt_r"},
        {kVkLWin, "super_l"},
        {kVkRWin, "super_r"},
        {kVkCapital, "caps_lock"},
        {kVkUp, "up"},
        {kVkDown, "down"},
        {kVkLeft, "left"},
        {kVkRight, "right"},
        {kVkHome, "home"},
        {kVkEnd, "end"},
        {kVkPrior, "page_up"},
        {kVkNext, "page_down"},
        {kVkInsert, "insert"},
        {kVkDelete, "delete"},
        {kVkSnapshot, "print"},
        {kVkPause, "pause"},
        {kVkPlayPause, "play_pause"},
        {kVkVolumeUp, "volume_up"},
        {kVkNumLock, "num_lock"},
        {kVkScroll, "scroll_lock"},
        {kVkApps, "menu"},
        {'A', ""},
        {'0', ""},
        {kVkNumpad5, ""},
        {kVkOem2, ""},
        {kVkF24 + 1, ""},
        {0, ""},
        {0x1234, ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(special_key_name(c.vk), c.name) << "vk " << c.vk;
    }
}

}  // namespace
}  // namespace platform::win32
