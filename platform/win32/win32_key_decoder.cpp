#include "platform/win32/win32_key_decoder.h"

#include <utility>

#include "platform/key_names.h"

namespace platform::win32 {
namespace {

bool is_printable(char32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0);
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t joined(char16_t high, char16_t low) {
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) +
           (static_cast<char32_t>(low) - 0xDC00);
}

// The one code point that `units` holds, or nothing for "" or for more than one.
std::optional<char32_t> single_code_point(const std::u16string& units) {
    if (units.size() == 1 && !is_high_surrogate(units[0]) && !is_low_surrogate(units[0]))
        return static_cast<char32_t>(units[0]);
    if (units.size() == 2 && is_high_surrogate(units[0]) && is_low_surrogate(units[1]))
        return joined(units[0], units[1]);
    return std::nullopt;
}

void append_utf8(char32_t c, std::string& out) {
    const auto byte = [&out](char32_t value) { out += static_cast<char>(value); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// Key names come from the layout's own tables, which may hold anything: an unpaired surrogate
// becomes U+FFFD, and ASCII letters are lowered (CharLowerBuffW has done the rest).
std::string lower_utf8(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high_surrogate(units[i]) && i + 1 < units.size() && is_low_surrogate(units[i + 1])) {
            c = joined(units[i], units[i + 1]);
            ++i;
        } else if (is_high_surrogate(units[i]) || is_low_surrogate(units[i])) {
            c = 0xFFFD;
        } else if (c >= 'A' && c <= 'Z') {
            c = c - 'A' + 'a';
        }
        append_utf8(c, out);
    }
    return out;
}

bool is_toggle_key(std::uint32_t vk) {
    return vk == kVkCapital || vk == kVkNumLock || vk == kVkScroll;
}

}  // namespace

std::uint32_t sided(std::uint32_t vk) {
    switch (vk) {
        case kVkShift:
            return kVkLShift;
        case kVkControl:
            return kVkLControl;
        case kVkMenu:
            return kVkLMenu;
        default:
            return vk;
    }
}

std::string special_key_name(std::uint32_t vk) {
    if (vk >= kVkF1 && vk <= kVkF24) {
        std::string name = "f";
        name += std::to_string(vk - kVkF1 + 1);
        return name;
    }
    const auto shared = key_name_for_vk(vk);
    return shared ? std::string(*shared) : std::string();
}

void KeyboardState::update(std::uint32_t vk, bool down) {
    vk = sided(vk);
    if (vk > 0xFF)
        return;
    std::uint8_t& byte = bytes_[vk];
    // A toggle key flips on its press, not on the autorepeat that follows while it is held.
    if (down && !(byte & 0x80) && is_toggle_key(vk))
        byte ^= 0x01;
    byte = static_cast<std::uint8_t>((byte & 0x01) | (down ? 0x80 : 0));
    refresh_generic(kVkShift, kVkLShift, kVkRShift);
    refresh_generic(kVkControl, kVkLControl, kVkRControl);
    refresh_generic(kVkMenu, kVkLMenu, kVkRMenu);
}

bool KeyboardState::is_down(std::uint32_t vk) const {
    return vk <= 0xFF && (bytes_[vk] & 0x80);
}

void KeyboardState::set_toggled(std::uint32_t vk, bool toggled) {
    if (vk > 0xFF)
        return;
    bytes_[vk] = static_cast<std::uint8_t>((bytes_[vk] & 0x80) | (toggled ? 0x01 : 0));
}

void KeyboardState::forget(std::uint32_t vk) {
    if (is_down(sided(vk)))
        update(vk, false);
}

void KeyboardState::refresh_generic(std::uint32_t generic, std::uint32_t left,
                                    std::uint32_t right) {
    bytes_[generic] = (bytes_[left] & 0x80) || (bytes_[right] & 0x80) ? 0x80 : 0;
}

Key packet_key(char32_t character) {
    Key key;
    key.code = (static_cast<std::uint32_t>(character) << 8) | kVkPacket;
    if (is_printable(character))
        key.character = character;
    return key;
}

std::optional<Key> KeyDecoder::feed(const HookEvent& event) {
    const bool down = !(event.flags & kHookUp);
    if (event.vk == kVkPacket) {
        // SendInput with KEYEVENTF_UNICODE: the scan code field carries one UTF-16 unit.
        if (!down)
            return std::nullopt;
        const auto unit = static_cast<char16_t>(event.scan & 0xFFFF);
        const char16_t high = std::exchange(pending_high_surrogate_, 0);
        if (is_high_surrogate(unit)) {
            pending_high_surrogate_ = unit;
            return std::nullopt;
        }
        if (is_low_surrogate(unit)) {
            if (!high)
                return std::nullopt;
            return packet_key(joined(high, unit));
        }
        return packet_key(static_cast<char32_t>(unit));
    }
    pending_high_surrogate_ = 0;

    const std::uint32_t sided_vk = sided(event.vk);
    if (down)
        drop_stale_modifiers(event);
    // The hook reports a held key's autorepeat as further presses, with no release between;
    // only the first is a press. A held hotkey must not toggle over and over, and a key
    // captured while Ctrl is held must be the next key, not Ctrl again. A key that is down
    // here but was up before this press had its release swallowed: this is a new press.
    const bool autorepeat =
        down && state_.is_down(sided_vk) && translator_.was_down(event, sided_vk);
    state_.update(event.vk, down);
    if (!down || autorepeat)
        return std::nullopt;

    Key key;
    key.code = event.vk;
    key.name = special_key_name(event.vk);
    if (!key.name.empty())
        return key;
    const std::optional<char32_t> typed =
        single_code_point(translator_.to_unicode(event, state_.bytes()));
    if (typed && is_printable(*typed)) {
        key.character = typed;
    } else {
        key.name = lower_utf8(translator_.key_name_text(event));
    }
    return key;
}

// A modifier whose release the hook never saw would stay down here and go on changing the
// characters: the secure desktop of Ctrl+Alt+Del or of the lock screen swallows releases, and
// so does a hook that Windows skipped because it answered too late.
void KeyDecoder::drop_stale_modifiers(const HookEvent& press) {
    const std::uint32_t pressed = sided(press.vk);
    for (const std::uint32_t vk : kSampledModifiers) {
        if (vk != pressed && state_.is_down(vk) && !translator_.was_down(press, vk))
            state_.forget(vk);
    }
}

}  // namespace platform::win32
