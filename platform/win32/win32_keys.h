#pragma once
// The logic of the Windows keyboard backend, kept apart from the calls that reach the system so
// that tests can run it with a made-up layout: which input events type a character, and which
// Key a low-level hook event stands for.

#include <windows.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_key_plan.h"

namespace platform::win32 {

// ---- Synthesising -------------------------------------------------------------------------

// One press and one release of a mouse button, for a single SendInput call so that no other
// input can come between them.
std::array<INPUT, 2> click_inputs(MouseButton button);

// The INPUT records that SendInput takes for planned key events (win32_key_plan.h).
INPUT key_input(const KeyEvent& event);
std::vector<INPUT> key_inputs(const std::vector<KeyEvent>& events);

// ---- Listening ----------------------------------------------------------------------------

// The part of a KBDLLHOOKSTRUCT that the listener keeps.
struct HookEvent {
    DWORD vk = 0;
    DWORD scan = 0;
    DWORD flags = 0;  // LLKHF_*; LLKHF_UP marks a release
    // For a press, which of the sided modifiers and the pressed key itself were down just
    // before it, by virtual key, read with GetAsyncKeyState by the hook procedure itself.
    // Windows calls the hook before it records the event's own change, so the key's bit tells
    // an autorepeat from a new press. Read any later, on the decoding thread, the state would
    // be that of a later moment: a Shift released since would be taken for one whose release
    // was never seen, and "!" would decode as "1".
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
    void update(std::uint32_t vk, bool down);
    bool is_down(std::uint32_t vk) const;
    void set_toggled(std::uint32_t vk, bool toggled);
    // Forgets that a key is down, for a release the hook never saw (the secure desktop of
    // Ctrl+Alt+Del or of the lock screen swallows it).
    void forget(std::uint32_t vk);
    const std::array<BYTE, 256>& bytes() const { return bytes_; }

private:
    void refresh_generic(std::uint32_t generic, std::uint32_t left, std::uint32_t right);
    std::array<BYTE, 256> bytes_{};
};

// What the listener asks Windows about a key; faked in tests.
class KeyTranslator {
public:
    virtual ~KeyTranslator() = default;
    // ToUnicodeEx of the key with `state`, without disturbing dead-key state; the spacing
    // form for a dead key; "" when the key types nothing.
    virtual std::wstring to_unicode(const HookEvent& event, const std::array<BYTE, 256>& state) = 0;
    // GetKeyNameTextW of the key, e.g. L"Num 5"; may be "".
    virtual std::wstring key_name_text(const HookEvent& event) = 0;
    // Whether `vk` (a sided modifier, or the pressed key itself) was down just before the press
    // `event`; lets the decoder drop keys whose release it missed.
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
    wchar_t pending_high_surrogate_ = 0;
};

// The Key built from a packet character.
Key packet_key(char32_t character);

}  // namespace platform::win32
