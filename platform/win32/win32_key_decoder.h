#pragma once
// How the Windows key listener reads its low-level hook's events: which of them are presses, and
// which Key each press stands for. Nothing here calls the system or includes <windows.h>, so the
// same code runs in native unit tests and in a libFuzzer target with a made-up layout. The
// constants carry the Windows values; key_listener_win32.cpp checks them against <windows.h>.

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/input.h"

namespace platform::win32 {

// KBDLLHOOKSTRUCT flags (LLKHF_*).
inline constexpr std::uint32_t kHookExtended = 0x01;
inline constexpr std::uint32_t kHookLowerIlInjected = 0x02;
inline constexpr std::uint32_t kHookInjected = 0x10;
inline constexpr std::uint32_t kHookAltDown = 0x20;
inline constexpr std::uint32_t kHookUp = 0x80;

// The virtual keys the decoder itself looks at.
inline constexpr std::uint32_t kVkShift = 0x10;
inline constexpr std::uint32_t kVkControl = 0x11;
inline constexpr std::uint32_t kVkMenu = 0x12;
inline constexpr std::uint32_t kVkCapital = 0x14;
inline constexpr std::uint32_t kVkF1 = 0x70;
inline constexpr std::uint32_t kVkF24 = 0x87;
inline constexpr std::uint32_t kVkNumLock = 0x90;
inline constexpr std::uint32_t kVkScroll = 0x91;
inline constexpr std::uint32_t kVkLShift = 0xA0;
inline constexpr std::uint32_t kVkRShift = 0xA1;
inline constexpr std::uint32_t kVkLControl = 0xA2;
inline constexpr std::uint32_t kVkRControl = 0xA3;
inline constexpr std::uint32_t kVkLMenu = 0xA4;
inline constexpr std::uint32_t kVkRMenu = 0xA5;
inline constexpr std::uint32_t kVkLWin = 0x5B;
inline constexpr std::uint32_t kVkRWin = 0x5C;
inline constexpr std::uint32_t kVkPacket = 0xE7;

// The modifiers whose state the hook samples before each press (HookEvent::down_before): the
// sided codes, which are what the decoder's key state tracks.
inline constexpr std::uint32_t kSampledModifiers[] = {
    kVkLShift, kVkRShift, kVkLControl, kVkRControl, kVkLMenu, kVkRMenu, kVkLWin, kVkRWin};

// The side-less codes that injected events may carry, as the sided code the state tracks
// (VK_SHIFT is the left Shift); every other code as it is.
std::uint32_t sided(std::uint32_t vk);

// The part of a KBDLLHOOKSTRUCT that the listener keeps.
struct HookEvent {
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    std::uint32_t flags = 0;  // kHook*; kHookUp marks a release
    // For a press, which of the sided modifiers and the pressed key itself were down just
    // before it, by virtual key, read with GetAsyncKeyState by the hook procedure itself.
    // Read any later, on the decoding thread, the state would be that of a later moment: a
    // Shift released since would be taken for one whose release was never seen, and "!" would
    // decode as "1".
    std::bitset<256> down_before{};
};

// Lower-case name of a special key ("f6", "esc", "shift_r"), or "" for other keys: the table
// that both backends share (platform/key_names.h), by the left/right variants that the hook
// reports (VK_LSHIFT "shift_l", VK_RCONTROL "ctrl_r", ...).
std::string special_key_name(std::uint32_t vk);

// Key state as ToUnicodeEx wants it (0x80 down, 0x01 toggled), tracked from the hook's own
// events: GetKeyboardState describes the calling thread's view of input and is stale on a
// thread that owns no focused window.
class KeyboardState {
public:
    using Bytes = std::array<std::uint8_t, 256>;
    void update(std::uint32_t vk, bool down);
    bool is_down(std::uint32_t vk) const;
    void set_toggled(std::uint32_t vk, bool toggled);
    // Forgets that a key is down, for a release the hook never saw (the secure desktop of
    // Ctrl+Alt+Del or of the lock screen swallows it).
    void forget(std::uint32_t vk);
    const Bytes& bytes() const { return bytes_; }

private:
    void refresh_generic(std::uint32_t generic, std::uint32_t left, std::uint32_t right);
    Bytes bytes_{};
};

// What the decoder asks Windows about a key; faked in tests.
class KeyTranslator {
public:
    virtual ~KeyTranslator() = default;
    // ToUnicodeEx of the key with `state`, without disturbing dead-key state; the spacing
    // form for a dead key; "" when the key types nothing.
    virtual std::u16string to_unicode(const HookEvent& event,
                                      const KeyboardState::Bytes& state) = 0;
    // GetKeyNameTextW of the key, e.g. u"Num 5"; may be "".
    virtual std::u16string key_name_text(const HookEvent& event) = 0;
    // Whether `vk` (a sided modifier, or the pressed key itself) was down just before the press
    // `event`, as the hook sampled it; lets the decoder drop keys whose release it missed.
    virtual bool was_down(const HookEvent& event, std::uint32_t vk) = 0;
};

// Turns the hook's events, in order, into the Key of every press.
//
// - code: the virtual-key code, left/right variants as the hook reports them. Characters typed
//   with KEYEVENTF_UNICODE arrive as VK_PACKET; their code is (character << 8) | VK_PACKET so
//   that two such characters are different keys.
// - character: the one printable code point the key types in the tracked state, none for
//   control characters, several code points or nothing.
// - name: special_key_name(); failing that, for a key that types no character, the lower-cased
//   key name text (so Ctrl+A still shows as "a"). Special keys carry no character, so Space
//   shows as "space".
class KeyDecoder {
public:
    explicit KeyDecoder(KeyTranslator& translator) : translator_(translator) {}
    // Returns the Key for a press, nothing for a release, for the autorepeat of a key already
    // down, or for the first half of a surrogate pair. Characters typed with KEYEVENTF_UNICODE
    // all arrive as VK_PACKET, which no key state can follow: each of their downs is a press.
    std::optional<Key> feed(const HookEvent& event);
    KeyboardState& state() { return state_; }

private:
    void drop_stale_modifiers(const HookEvent& press);
    KeyTranslator& translator_;
    KeyboardState state_;
    char16_t pending_high_surrogate_ = 0;
};

// The Key built from a packet character.
Key packet_key(char32_t character);

}  // namespace platform::win32
