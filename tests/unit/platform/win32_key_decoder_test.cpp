// How the Windows listener turns low-level hook events into Keys, with a made-up translator in
// place of ToUnicodeEx and GetKeyNameTextW.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_keys.h"

namespace platform::win32 {
namespace {

constexpr DWORD kUp = LLKHF_UP;

// A US-like layout: letters follow Shift and Caps Lock, Ctrl gives control characters; the
// digit 1 gives "!" with Shift; VK_OEM_8 types two code points; VK_OEM_AX types an emoji.
class FakeTranslator final : public KeyTranslator {
public:
    std::wstring to_unicode(const HookEvent& event, const std::array<BYTE, 256>& state) override {
        const bool shift = state[VK_SHIFT] & 0x80;
        const bool ctrl = state[VK_CONTROL] & 0x80;
        const bool caps = state[VK_CAPITAL] & 0x01;
        if (event.vk >= 'A' && event.vk <= 'Z') {
            if (ctrl)
                return std::wstring(1, static_cast<wchar_t>(event.vk - 'A' + 1));
            const bool upper = shift != caps;
            return std::wstring(1, static_cast<wchar_t>(upper ? event.vk : event.vk + 32));
        }
        if (event.vk == '1')
            return shift ? L"!" : L"1";
        if (event.vk == VK_OEM_8)
            return L"ab";
        if (event.vk == VK_OEM_AX)
            return L"\xD83D\xDE00";
        return L"";
    }

    std::wstring key_name_text(const HookEvent& event) override {
        if (event.vk >= 'A' && event.vk <= 'Z')
            return std::wstring(1, static_cast<wchar_t>(event.vk));
        if (event.vk == VK_OEM_8)
            return L"OEM 8";
        return L"";
    }

    // What the hook's sample says: every key the events left down is still down, but for those
    // released where the hook could not see it.
    bool was_down(const HookEvent&, std::uint32_t vk) override {
        return released_unseen.count(vk) == 0;
    }

    std::set<std::uint32_t> released_unseen;
};

class Decoder : public ::testing::Test {
protected:
    std::optional<Key> press(DWORD vk, DWORD flags = 0) { return decoder.feed({vk, 0, flags}); }
    void release(DWORD vk) { EXPECT_FALSE(decoder.feed({vk, 0, kUp})) << "release of " << vk; }
    // The character of a press and release of the key.
    std::optional<char32_t> typed(DWORD vk, DWORD flags = 0) {
        const std::optional<Key> key = press(vk, flags);
        release(vk);
        return key ? key->character : std::nullopt;
    }
    std::optional<Key> packet(wchar_t unit, DWORD flags = 0) {
        return decoder.feed({VK_PACKET, static_cast<DWORD>(unit), flags});
    }

    FakeTranslator translator;
    KeyDecoder decoder{translator};
};

TEST_F(Decoder, LetterCarriesItsCharacterAndEqualsItselfWithShift) {
    const std::optional<Key> plain = press('Q');
    release('Q');
    press(VK_LSHIFT);
    const std::optional<Key> shifted = press('Q');
    release('Q');
    release(VK_LSHIFT);
    const std::optional<Key> after = press('Q');

    ASSERT_TRUE(plain && shifted && after);
    EXPECT_EQ(plain->code, static_cast<std::uint32_t>('Q'));
    EXPECT_EQ(plain->character, U'q');
    EXPECT_EQ(plain->name, "");
    EXPECT_EQ(shifted->character, U'Q');
    EXPECT_EQ(*plain, *shifted);
    EXPECT_EQ(after->character, U'q');
}

TEST_F(Decoder, RightShiftAndSidelessInjectedShiftBothShift) {
    press(VK_RSHIFT);
    EXPECT_EQ(typed('1'), U'!');
    release(VK_RSHIFT);
    EXPECT_EQ(typed('1'), U'1');
    press(VK_SHIFT, LLKHF_INJECTED);
    EXPECT_EQ(typed('1', LLKHF_INJECTED), U'!');
    release(VK_SHIFT);
    EXPECT_EQ(typed('1'), U'1');
}

TEST_F(Decoder, CapsLockTogglesOnPressNotOnAutorepeat) {
    press(VK_CAPITAL);
    press(VK_CAPITAL);  // autorepeat while held
    release(VK_CAPITAL);
    EXPECT_EQ(typed('E'), U'E');
    press(VK_CAPITAL);
    release(VK_CAPITAL);
    EXPECT_EQ(typed('E'), U'e');
}

// How a key reads in the autorepeat table: its name, else its character, else its code.
std::string shown(const Key& key) {
    if (!key.name.empty())
        return key.name;
    if (key.character)
        return std::string(1, static_cast<char>(*key.character));
    return key.text();
}

HookEvent down(DWORD vk) {
    return {vk, 0, 0};
}
HookEvent up(DWORD vk) {
    return {vk, 0, kUp};
}
HookEvent packet_down(wchar_t unit) {
    return {VK_PACKET, static_cast<DWORD>(unit), 0};
}
HookEvent packet_up(wchar_t unit) {
    return {VK_PACKET, static_cast<DWORD>(unit), kUp};
}
std::vector<HookEvent> repeated(HookEvent event, int times) {
    return std::vector<HookEvent>(static_cast<std::size_t>(times), event);
}

struct RepeatCase {
    const char* label;
    std::vector<std::vector<HookEvent>> events;  // runs of events, fed in order
    std::vector<std::string> keys;
};

// The hook reports a held key's autorepeat as more downs without ups; only the first down of a
// key is a press.
TEST(DecoderAutorepeat, OnlyTheFirstDownOfAHeldKeyIsAPress) {
    const RepeatCase cases[] = {
        {"Ctrl held with repeats, then F7: the capture takes F7",
         {repeated(down(VK_LCONTROL), 5), {down(VK_F7), up(VK_F7), up(VK_LCONTROL)}},
         {"ctrl_l", "f7"}},
        {"held hotkey with ten repeats", {repeated(down(VK_F6), 11), {up(VK_F6)}}, {"f6"}},
        {"release then press again",
         {{down(VK_F6), up(VK_F6), down(VK_F6), up(VK_F6)}},
         {"f6", "f6"}},
        {"a letter repeating while Shift is held",
         {{down(VK_LSHIFT)}, repeated(down('Q'), 4), {up('Q'), up(VK_LSHIFT)}},
         {"shift_l", "Q"}},
        {"Caps Lock held flips once",
         {repeated(down(VK_CAPITAL), 6), {up(VK_CAPITAL), down('E'), up('E')}},
         {"caps_lock", "E"}},
        {"injected side-less Shift is the left Shift",
         {{down(VK_SHIFT), down(VK_LSHIFT), down(VK_SHIFT), down('1')}},
         {"shift", "!"}},
        {"left and right Shift are two keys",
         {{down(VK_LSHIFT), down(VK_RSHIFT), down(VK_LSHIFT)}},
         {"shift_l", "shift_r"}},
        {"unicode \"aa\": both are presses",
         {{packet_down(L'a'), packet_up(L'a'), packet_down(L'a'), packet_up(L'a')}},
         {"a", "a"}},
        {"a unicode character between a key's repeats",
         {{down(VK_F6), packet_down(L'b'), down(VK_F6)}},
         {"f6", "b"}},
    };
    for (const RepeatCase& c : cases) {
        FakeTranslator translator;
        KeyDecoder decoder(translator);
        std::vector<std::string> keys;
        for (const std::vector<HookEvent>& run : c.events) {
            for (const HookEvent& event : run) {
                if (const std::optional<Key> key = decoder.feed(event))
                    keys.push_back(shown(*key));
            }
        }
        EXPECT_EQ(keys, c.keys) << c.label;
    }
}

TEST_F(Decoder, KeysStillHeldAreNotTakenForStale) {
    press(VK_F6);
    EXPECT_TRUE(press('Q'));
    EXPECT_FALSE(press(VK_F6)) << "F6 is still held: its repeat is no press";
}

TEST_F(Decoder, KeyThatTypesNoPrintableCharacterFallsBackToItsKeyName) {
    press(VK_LCONTROL);
    const std::optional<Key> ctrl_q = press('Q');
    ASSERT_TRUE(ctrl_q);
    EXPECT_EQ(ctrl_q->code, static_cast<std::uint32_t>('Q'));
    EXPECT_FALSE(ctrl_q->character);
    EXPECT_EQ(ctrl_q->name, "q");

    const std::optional<Key> two_code_points = press(VK_OEM_8);
    ASSERT_TRUE(two_code_points);
    EXPECT_FALSE(two_code_points->character);
    EXPECT_EQ(two_code_points->name, "oem 8");

    const std::optional<Key> nameless = press(0xFF);
    ASSERT_TRUE(nameless);
    EXPECT_FALSE(nameless->character);
    EXPECT_EQ(nameless->name, "");
    EXPECT_EQ(nameless->text(), "<255>");
}

TEST_F(Decoder, CharacterOutsideTheBasicPlaneIsOneCharacter) {
    const std::optional<Key> emoji = press(VK_OEM_AX);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->character, U'\U0001F600');
}

TEST_F(Decoder, KeysWhoseReleaseWasMissedAreDropped) {
    // Ctrl+Alt+Del: the secure desktop swallows all three releases.
    press(VK_LCONTROL);
    press(VK_LMENU);
    press(VK_DELETE);
    translator.released_unseen = {VK_LCONTROL, VK_LMENU, VK_DELETE};
    EXPECT_EQ(typed('Q'), U'q');
    EXPECT_FALSE(decoder.state().is_down(VK_CONTROL));
    EXPECT_FALSE(decoder.state().is_down(VK_MENU));
    // Delete, left down, would have its next press taken for autorepeat; the hook's sample
    // shows it was up before this press.
    const std::optional<Key> again = press(VK_DELETE);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "delete");
}

TEST_F(Decoder, SpecialKeysCarryANameAndNoCharacter) {
    const std::optional<Key> f6 = press(VK_F6);
    ASSERT_TRUE(f6);
    EXPECT_EQ(*f6, f6_key());
    EXPECT_EQ(f6->name, "f6");
    EXPECT_FALSE(f6->character);

    const std::optional<Key> space = press(VK_SPACE);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->name, "space");
    EXPECT_FALSE(space->character);

    const std::optional<Key> right_ctrl = press(VK_RCONTROL);
    ASSERT_TRUE(right_ctrl);
    EXPECT_EQ(right_ctrl->code, static_cast<std::uint32_t>(VK_RCONTROL));
    EXPECT_EQ(right_ctrl->name, "ctrl_r");
}

TEST_F(Decoder, PacketsCarryTheirCharacterInCodeAndCharacter) {
    const std::optional<Key> e_acute = packet(L'\u00E9');
    EXPECT_FALSE(packet(L'\u00E9', kUp));
    const std::optional<Key> euro = packet(L'\u20AC');
    ASSERT_TRUE(e_acute && euro);
    EXPECT_EQ(e_acute->character, U'\u00E9');
    EXPECT_EQ(e_acute->code, (0xE9u << 8) | VK_PACKET);
    EXPECT_EQ(euro->character, U'\u20AC');
    EXPECT_NE(*e_acute, *euro);
    EXPECT_EQ(*e_acute, packet_key(U'\u00E9'));
}

TEST_F(Decoder, PacketSurrogatePairsAreJoinedAndStrayHalvesDropped) {
    EXPECT_FALSE(packet(0xD83D));
    const std::optional<Key> emoji = packet(0xDE00);
    ASSERT_TRUE(emoji);
    EXPECT_EQ(emoji->character, U'\U0001F600');

    EXPECT_FALSE(packet(0xDE00)) << "low half without a high half";
    EXPECT_FALSE(packet(0xD83D));
    EXPECT_TRUE(press('Q')) << "an ordinary key between the halves";
    EXPECT_FALSE(packet(0xDE00)) << "the high half was forgotten";
}

TEST_F(Decoder, ControlCharacterPacketHasNoCharacter) {
    const std::optional<Key> bell = packet(0x07);
    ASSERT_TRUE(bell);
    EXPECT_FALSE(bell->character);
    EXPECT_EQ(bell->code, 0x7E7u);
    EXPECT_EQ(bell->text(), "<2023>");
}

struct NameCase {
    std::uint32_t vk;
    const char* name;
};

// The same names as KeysymName in the X11 tests: a key reads the same on both.
TEST(SpecialKeyName, NamesTheSpecialKeysAndNothingElse) {
    const NameCase cases[] = {
        {VK_F1, "f1"},
        {VK_F6, "f6"},
        {VK_F12, "f12"},
        {VK_F24, "f24"},
        {VK_ESCAPE, "esc"},
        {VK_RETURN, "enter"},
        {VK_TAB, "tab"},
        {VK_BACK, "backspace"},
        {VK_SPACE, "space"},
        {VK_LSHIFT, "shift_l"},
        {VK_RSHIFT, "shift_r"},
        {VK_LCONTROL, "ctrl_l"},
        {VK_RCONTROL, "ctrl_r"},
        {VK_LMENU, "alt_l"},
        {VK_RMENU, "alt_r"},
        {VK_LWIN, "super_l"},
        {VK_RWIN, "super_r"},
        {VK_CAPITAL, "caps_lock"},
        {VK_UP, "up"},
        {VK_DOWN, "down"},
        {VK_LEFT, "left"},
        {VK_RIGHT, "right"},
        {VK_HOME, "home"},
        {VK_END, "end"},
        {VK_PRIOR, "page_up"},
        {VK_NEXT, "page_down"},
        {VK_INSERT, "insert"},
        {VK_DELETE, "delete"},
        {VK_SNAPSHOT, "print"},
        {VK_PAUSE, "pause"},
        {VK_MEDIA_PLAY_PAUSE, "play_pause"},
        {VK_VOLUME_UP, "volume_up"},
        {VK_NUMLOCK, "num_lock"},
        {VK_SCROLL, "scroll_lock"},
        {VK_APPS, "menu"},
        {'A', ""},
        {'0', ""},
        {VK_NUMPAD5, ""},
        {VK_OEM_2, ""},
        {VK_F24 + 1, ""},
        {0, ""},
        {0x1234, ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(special_key_name(c.vk), c.name) << "vk " << c.vk;
    }
}

TEST(KeyText, IsTheDecimalCodeInAngleBrackets) {
    Key key;
    key.code = 191;
    EXPECT_EQ(key.text(), "<191>");
    EXPECT_EQ(f6_key().code, static_cast<std::uint32_t>(VK_F6));
}

}  // namespace
}  // namespace platform::win32
