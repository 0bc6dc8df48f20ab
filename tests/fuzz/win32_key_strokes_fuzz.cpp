// The character path of the Windows keyboard controller's planning, built on Linux from the very
// unit the Windows backend links, on made-up layouts: any character, or any 32-bit value, gives
// events that type it on the layout, or a clean refusal.
//
// Input: byte 0's high bit turns Caps Lock on, its other bits pick the layout (and, for the
// scrambled one, its seed); all bytes from 1 on are read as the key field's text, invalid UTF-8
// included, as the click worker reads it, and each group of four bytes from 1 on is also a raw
// 32-bit value (surrogates and values past U+10FFFF included).
//
// The same bytes, three at a time, are also the key listener's hook events for its decoder: a
// virtual key, a UTF-16 unit for packets, and flags (release, injected) with the hook's sample of
// which keys were down, so that releases it never saw and side-less modifiers come up too.

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/utf8.h"
#include "platform/win32/win32_key_decoder.h"
#include "platform/win32/win32_key_plan.h"
#include "support/win32_table_layout.h"

namespace {

using platform::win32::KeyEvent;
using platform::win32::KeyLayout;
using platform::win32::KeyStrokes;
using testsupport::ScrambledLayout;
using testsupport::TableLayout;
namespace w = platform::win32;

// Virtual keys and shift states as VkKeyScanExW gives them.
constexpr std::uint8_t kShift = 1, kCtrl = 2, kAlt = 4, kAltGr = kCtrl | kAlt;

std::int16_t on(std::uint8_t vk, std::uint8_t shift_state = 0) {
    return static_cast<std::int16_t>((shift_state << 8) | vk);
}

// Letters on 'A'..'Z' (with `swap` exchanging two of them), capitals with Shift, digits,
// control characters with Ctrl as VkKeyScanExW gives them, Enter, Tab, Backspace, Space.
void add_basics(TableLayout& layout, std::pair<char, char> swap) {
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        char key = letter;
        if (letter == swap.first)
            key = swap.second;
        else if (letter == swap.second)
            key = swap.first;
        const auto vk = static_cast<std::uint8_t>(key - 'a' + 'A');
        layout.caps_keys.insert(vk);
        layout.keys[static_cast<char16_t>(letter)] = on(vk);
        layout.keys[static_cast<char16_t>(letter - 'a' + 'A')] = on(vk, kShift);
        layout.keys[static_cast<char16_t>(letter - 'a' + 1)] = on(vk, kCtrl);
        layout.scan_codes[vk] = 0x10u + static_cast<std::uint32_t>(vk - 'A');
    }
    for (char digit = '0'; digit <= '9'; ++digit) {
        layout.keys[static_cast<char16_t>(digit)] = on(static_cast<std::uint8_t>(digit));
        layout.scan_codes[static_cast<std::uint8_t>(digit)] =
            0x02u + static_cast<std::uint32_t>(digit - '0');
    }
    layout.keys[u'\r'] = on(0x0D);
    layout.keys[u'\t'] = on(0x09);
    layout.keys[u'\b'] = on(0x08);
    layout.keys[u' '] = on(0x20);
    layout.scan_codes[0x0D] = 0x1C;
    layout.scan_codes[0x09] = 0x0F;
    layout.scan_codes[0x08] = 0x0E;
    layout.scan_codes[0x20] = 0x39;
}

TableLayout us_like() {
    TableLayout layout;
    add_basics(layout, {'a', 'a'});
    const char* shifted_digits = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i)
        layout.keys[static_cast<char16_t>(shifted_digits[i])] =
            on(static_cast<std::uint8_t>('0' + i), kShift);
    const std::array<std::pair<char16_t, std::int16_t>, 22> punctuation = {{
        {u'-', on(0xBD)},         {u'_', on(0xBD, kShift)}, {u'=', on(0xBB)},
        {u'+', on(0xBB, kShift)}, {u'[', on(0xDB)},         {u'{', on(0xDB, kShift)},
        {u']', on(0xDD)},         {u'}', on(0xDD, kShift)}, {u';', on(0xBA)},
        {u':', on(0xBA, kShift)}, {u'\'', on(0xDE)},        {u'"', on(0xDE, kShift)},
        {u',', on(0xBC)},         {u'<', on(0xBC, kShift)}, {u'.', on(0xBE)},
        {u'>', on(0xBE, kShift)}, {u'/', on(0xBF)},         {u'?', on(0xBF, kShift)},
        {u'`', on(0xC0)},         {u'~', on(0xC0, kShift)}, {u'\x1B', on(0xDB, kCtrl)},  // Ctrl+[
        {u'\u00F7', on(0x6F)},  // VK_DIVIDE, an extended key
    }};
    for (const auto& [unit, key] : punctuation)
        layout.keys[unit] = key;
    layout.scan_codes.insert({{0xBD, 0x0C},
                              {0xBB, 0x0D},
                              {0xDB, 0x1A},
                              {0xDD, 0x1B},
                              {0xBA, 0x27},
                              {0xDE, 0x28},
                              {0xBC, 0x33},
                              {0xBE, 0x34},
                              {0xBF, 0x35},
                              {0xC0, 0x29},
                              {0x6F, 0xE035}});
    return layout;
}

// German-like: y and z swapped, characters on AltGr (Ctrl+Alt, shift state 6).
TableLayout altgr() {
    TableLayout layout;
    add_basics(layout, {'y', 'z'});
    const std::array<std::pair<char16_t, std::int16_t>, 14> extra = {{
        {u'@', on('Q', kAltGr)},
        {u'\u20AC', on('E', kAltGr)},
        {u'\u00B5', on('M', kAltGr)},
        {u'{', on('7', kAltGr)},
        {u'[', on('8', kAltGr)},
        {u']', on('9', kAltGr)},
        {u'}', on('0', kAltGr)},
        {u'\\', on(0xDB, kAltGr)},
        {u'~', on(0xBB, kAltGr)},
        {u'|', on(0xE2, kAltGr)},
        {u'\u00E4', on(0xDE)},
        {u'\u00C4', on(0xDE, kShift)},
        {u'\u00DF', on(0xDB)},
        {u'\u00B2', on('2', kAltGr)},
    }};
    for (const auto& [unit, key] : extra)
        layout.keys[unit] = key;
    layout.scan_codes[0xDB] = 0x0C;
    layout.scan_codes[0xBB] = 0x1B;
    layout.scan_codes[0xE2] = 0x56;
    layout.scan_codes[0xDE] = 0x28;
    return layout;
}

// French-like: dead accents that VkKeyScanExW still names a key for, beside plain keys; the
// digits on the Shift level of their row, where Caps Lock acts as Shift Lock too.
TableLayout dead_keys() {
    TableLayout layout;
    add_basics(layout, {'a', 'q'});
    const char16_t* digit_row = u"\u00E0&\u00E9\"'(-\u00E8_\u00E7";
    for (int i = 0; i < 10; ++i) {
        const auto vk = static_cast<std::uint8_t>('0' + i);
        layout.keys[digit_row[i]] = on(vk);
        layout.keys[static_cast<char16_t>('0' + i)] = on(vk, kShift);
        layout.caps_keys.insert(vk);
    }
    const std::array<std::pair<char16_t, std::int16_t>, 6> extra = {{
        {u'^', on(0xDD)},
        {u'\u00A8', on(0xDD, kShift)},
        {u'~', on('2', kAltGr)},
        {u'`', on('7', kAltGr)},
        {u'$', on(0xBA)},
        {u'\u00A3', on(0xBA, kShift)},
    }};
    for (const auto& [unit, key] : extra)
        layout.keys[unit] = key;
    layout.dead = {{0xDD, 0}, {0xDD, kShift}, {'2', kAltGr}, {'7', kAltGr}};
    layout.scan_codes[0xDD] = 0x1A;
    layout.scan_codes[0xBA] = 0x1B;
    return layout;
}

// Units that need shift states no modifier presses reproduce, keys that name no key, scan codes
// with every prefix, a key without a scan code.
TableLayout odd_states() {
    TableLayout layout;
    add_basics(layout, {'a', 'a'});
    const std::array<std::pair<char16_t, std::int16_t>, 12> extra = {{
        {u'\u30AB', on('T', 0x08)},  // Hankaku (kana)
        {u'\u30AC', on('T', 0x09)},  // Hankaku + Shift
        {u'\u0410', on('F', 0x10)},  // layout-defined bits
        {u'\u0411', on('F', 0x20)},  //
        {u'\u0412', on('F', 0xC0)},  //
        {u'\u00A7', on('3', kShift | kCtrl)},
        {u'\u00B6', on('3', kShift | kAltGr)},
        {u'\u00A9', on('3', kShift | kAlt)},
        {u'\u2016', on(0x13)},          // VK_PAUSE, E1-prefixed
        {u'\u00AE', on(0xFF)},          // no key, yet not -1
        {u'\u00B0', on(0x00, kShift)},  // virtual key 0
        {u'\u00B1', on(0x92)},          // a key without a scan code
    }};
    for (const auto& [unit, key] : extra)
        layout.keys[unit] = key;
    layout.scan_codes[0x13] = 0xE11D;
    layout.scan_codes['T'] = 0x1234;  // neither E0 nor E1: not a scan code to send
    layout.scan_codes['F'] = 0xE021;
    return layout;
}

// VkKeyScanExW says -1 for everything.
class NoKeys final : public KeyLayout {
public:
    std::int16_t vk_scan(char16_t) override { return -1; }
    std::uint32_t scan_code(std::uint32_t) override { return 0; }
    bool dead_key(std::uint8_t, std::uint8_t) override { return false; }
    bool caps_lock_on() override { return caps; }
    std::optional<char16_t> typed(std::uint8_t, std::uint8_t, bool) override {
        return std::nullopt;
    }

    bool caps = false;
};

void fail(const char* what, char32_t character) {
    std::fprintf(stderr, "U+%04X: %s\n", static_cast<unsigned>(character), what);
    std::abort();
}

bool is_scalar(char32_t c) {
    return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
}

// The scan code field and flags that a key event for `vk` must carry on `layout`.
void check_key_event(const KeyEvent& event, std::uint8_t vk, bool up, KeyLayout& layout,
                     char32_t c) {
    if (event.vk != vk)
        fail("a key event for another key than planned", c);
    if (event.unit != 0 || (event.flags & w::kKeyEventUnicode))
        fail("a key event carries a unicode unit", c);
    if (((event.flags & w::kKeyEventKeyUp) != 0) != up)
        fail("a press among the releases or a release among the presses", c);
    const std::uint32_t scan_ex = layout.scan_code(vk);
    const std::uint32_t prefix = scan_ex >> 8;
    const bool sendable = (scan_ex & 0xFF) != 0 && (prefix == 0 || prefix == 0xE0);
    if (sendable) {
        if (!(event.flags & w::kKeyEventScanCode) || event.scan != (scan_ex & 0xFF))
            fail("the layout's scan code was not sent", c);
        if (((event.flags & w::kKeyEventExtendedKey) != 0) != (prefix == 0xE0))
            fail("the extended flag does not follow the E0 prefix", c);
    } else if (event.flags != (up ? w::kKeyEventKeyUp : 0) || event.scan != 0) {
        fail("a key without a usable scan code must go by virtual key alone", c);
    }
}

// Forwards every question to a layout and counts those about what a key types.
class Counting final : public KeyLayout {
public:
    explicit Counting(KeyLayout& inner) : inner_(inner) {}
    std::int16_t vk_scan(char16_t unit) override { return inner_.vk_scan(unit); }
    std::uint32_t scan_code(std::uint32_t vk) override { return inner_.scan_code(vk); }
    bool dead_key(std::uint8_t vk, std::uint8_t shift_state) override {
        return inner_.dead_key(vk, shift_state);
    }
    bool caps_lock_on() override { return inner_.caps_lock_on(); }
    std::optional<char16_t> typed(std::uint8_t vk, std::uint8_t shift_state,
                                  bool caps_lock) override {
        ++typed_calls;
        return inner_.typed(vk, shift_state, caps_lock);
    }

    std::uint64_t typed_calls = 0;

private:
    KeyLayout& inner_;
};

void check(char32_t c, KeyLayout& layout) {
    Counting counting(layout);
    const std::optional<KeyStrokes> plan = w::plan_key_strokes(c, counting);
    const bool caps = layout.caps_lock_on();
    if (!caps && counting.typed_calls != 0)
        fail("with Caps Lock off the planning asked what a key types", c);
    if (plan.has_value() != (c != 0 && is_scalar(c)))
        fail(plan ? "NUL or a value that is no character got a plan" : "a character was refused",
             c);
    if (!plan)
        return;
    const std::vector<KeyEvent>& down = plan->down;
    const std::vector<KeyEvent>& up = plan->up;
    if (down.empty() || down.size() != up.size())
        fail("not every press has its release", c);

    // The key the layout offers, when pressing it and its modifiers types the character: with
    // Caps Lock off, VkKeyScanExW's shift state; with it on, that state if the key types the
    // unit in it under Caps Lock, else the state with Shift flipped if the key types it there.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> key;
    if (c < 0x10000) {
        const auto unit = static_cast<char16_t>(c);
        const std::int16_t answer = layout.vk_scan(unit);
        const auto vk = static_cast<std::uint8_t>(answer & 0xFF);
        const auto state = static_cast<std::uint8_t>((answer >> 8) & 0xFF);
        if (answer != -1 && vk != 0 && vk != 0xFF && state <= 7 && !layout.dead_key(vk, state)) {
            if (!caps || layout.typed(vk, state, true) == unit)
                key = {vk, state};
            else if (layout.typed(vk, static_cast<std::uint8_t>(state ^ kShift), true) == unit)
                key = {vk, static_cast<std::uint8_t>(state ^ kShift)};
        }
    }

    const bool unicode = (down.front().flags & w::kKeyEventUnicode) != 0;
    if (unicode && key)
        fail("a character that a key types was sent as unicode", c);
    if (!unicode && !key)
        fail(
            "sent by a key that does not type it: none, a dead key, an odd shift state, or "
            "one that Caps Lock changes in both Shift states",
            c);

    if (!key) {
        std::vector<char16_t> units;
        if (c >= 0x10000) {
            units = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                     static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        } else {
            units = {static_cast<char16_t>(c)};
        }
        if (down.size() != units.size())
            fail("a character on no key is not sent as its UTF-16 units", c);
        // A surrogate pair goes high then low, in the releases too.
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (down[i] != KeyEvent{0, 0, w::kKeyEventUnicode, units[i]} ||
                up[i] != KeyEvent{0, 0, w::kKeyEventUnicode | w::kKeyEventKeyUp, units[i]})
                fail("a unicode event is not its unit alone", c);
        }
        return;
    }

    std::vector<std::uint8_t> keys;
    if (key->second & kShift)
        keys.push_back(w::kVkLeftShift);
    if (key->second & kCtrl)
        keys.push_back(w::kVkLeftControl);
    if (key->second & kAlt)
        keys.push_back(w::kVkLeftAlt);
    keys.push_back(key->first);
    if (down.size() != keys.size())
        fail("the modifiers pressed are not the shift state that types the character", c);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        check_key_event(down[i], keys[i], false, layout, c);
        // The key goes up before the modifiers pressed for it: `up` undoes `down` in reverse.
        check_key_event(up[keys.size() - 1 - i], keys[i], true, layout, c);
    }
}

struct Layouts {
    TableLayout us = us_like();
    TableLayout german = altgr();
    TableLayout french = dead_keys();
    TableLayout odd = odd_states();
    NoKeys none;
    ScrambledLayout scrambled;
};

// Whatever the layout's answers: text from the event's own bytes, unpaired surrogates and all.
class ByteTranslator final : public w::KeyTranslator {
public:
    std::u16string to_unicode(const w::HookEvent& event,
                              const w::KeyboardState::Bytes& state) override {
        if (event.vk % 5 == 0)
            return {};
        std::u16string text(1 + event.vk % 3, static_cast<char16_t>(event.scan));
        if (state[w::kVkShift] & 0x80)
            text[0] = static_cast<char16_t>(text[0] ^ 0x20);
        return text;
    }
    std::u16string key_name_text(const w::HookEvent& event) override {
        return std::u16string(event.vk % 4, static_cast<char16_t>(event.scan ^ 0xD800));
    }
    bool was_down(const w::HookEvent& event, std::uint32_t vk) override {
        return vk <= 0xFF && event.down_before.test(vk);
    }
};

void check_decoder(const std::uint8_t* data, std::size_t size) {
    ByteTranslator translator;
    w::KeyDecoder decoder(translator);
    std::bitset<256> held;
    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        w::HookEvent event;
        event.vk = data[at];
        event.scan = static_cast<std::uint32_t>(data[at + 1]) |
                     (static_cast<std::uint32_t>(data[at + 2] & 0x0F) << 12);
        const bool up = (data[at + 2] & 0x10) != 0;
        event.flags = (up ? w::kHookUp : 0) | ((data[at + 2] & 0x20) ? w::kHookInjected : 0);
        // The hook's sample: the keys held, less one whose release went unseen now and then.
        event.down_before = held;
        if (data[at + 2] & 0x40)
            event.down_before.reset(data[at + 1]);
        const std::uint32_t key = w::sided(event.vk) & 0xFF;
        if (up)
            held.reset(key);
        else if (event.vk != w::kVkPacket)
            held.set(key);
        const std::optional<platform::Key> decoded = decoder.feed(event);
        if (!decoded)
            continue;
        const char32_t c = decoded->character.value_or(U'a');
        if (up)
            fail("a release was reported as a press", event.vk);
        if (!is_scalar(c) || c < 0x20 || (c >= 0x7F && c < 0xA0))
            fail("a key's character is no printable character", c);
        if (event.vk == w::kVkPacket ? (decoded->code & 0xFF) != w::kVkPacket
                                     : decoded->code != event.vk)
            fail("a key's code is not the key that was pressed", event.vk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Layouts layouts;
    if (size == 0)
        return 0;
    KeyLayout* const choice[] = {&layouts.us,  &layouts.german, &layouts.french,
                                 &layouts.odd, &layouts.none,   &layouts.scrambled};
    const bool caps = (data[0] & 0x80) != 0;
    const unsigned pick = data[0] & 0x7F;
    KeyLayout& layout = *choice[pick % std::size(choice)];
    layouts.scrambled.seed = pick / std::size(choice);
    for (TableLayout* table : {&layouts.us, &layouts.german, &layouts.french, &layouts.odd})
        table->caps = caps;
    layouts.none.caps = caps;
    layouts.scrambled.caps = caps;

    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const auto first = platform::first_code_point(text)) {
        if (!is_scalar(*first))
            fail("the key text's first code point is no character", *first);
        check(*first, layout);
    }
    for (std::size_t at = 1; at + 4 <= size; at += 4) {
        char32_t raw = 0;
        std::memcpy(&raw, data + at, sizeof raw);
        check(raw, layout);
    }
    check_decoder(data, size);
    return 0;
}
