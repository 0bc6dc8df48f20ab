#pragma once
// The short lower-case names of special keys, one table for both backends, so that a key reads
// the same on X11 and on Windows and most names fit the hotkey button ("ctrl_l", not
// "control_l"). Each row names one key by its X11 keysym and by its Windows virtual-key code;
// the numbers are written out because neither backend may include the other's headers. 0 marks
// a key that one platform has no code for. F1 to F24 are not listed: both spell them "f<n>".

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

struct KeyNameRow {
    std::uint32_t keysym = 0;  // X11 keysym, 0 for none
    std::uint32_t vk = 0;      // Windows virtual-key code, 0 for none
    std::string_view name;
};

inline constexpr KeyNameRow kKeyNames[] = {
    // keysym     vk     name
    {0x0020, 0x20, "space"},            // space, VK_SPACE
    {0xff08, 0x08, "backspace"},        // BackSpace, VK_BACK
    {0xff09, 0x09, "tab"},              // Tab, VK_TAB
    {0xff0b, 0x0C, "clear"},            // Clear, VK_CLEAR
    {0xff0d, 0x0D, "enter"},            // Return, VK_RETURN
    {0xff13, 0x13, "pause"},            // Pause, VK_PAUSE
    {0xff14, 0x91, "scroll_lock"},      // Scroll_Lock, VK_SCROLL
    {0xff1b, 0x1B, "esc"},              // Escape, VK_ESCAPE
    {0xff50, 0x24, "home"},             // Home, VK_HOME
    {0xff51, 0x25, "left"},             // Left, VK_LEFT
    {0xff52, 0x26, "up"},               // Up, VK_UP
    {0xff53, 0x27, "right"},            // Right, VK_RIGHT
    {0xff54, 0x28, "down"},             // Down, VK_DOWN
    {0xff55, 0x21, "page_up"},          // Prior, VK_PRIOR
    {0xff56, 0x22, "page_down"},        // Next, VK_NEXT
    {0xff57, 0x23, "end"},              // End, VK_END
    {0xff61, 0x2C, "print"},            // Print, VK_SNAPSHOT
    {0xff63, 0x2D, "insert"},           // Insert, VK_INSERT
    {0xff67, 0x5D, "menu"},             // Menu, VK_APPS
    {0xff6a, 0x2F, "help"},             // Help, VK_HELP
    {0xff6b, 0x03, "break"},            // Break, VK_CANCEL
    {0xff7f, 0x90, "num_lock"},         // Num_Lock, VK_NUMLOCK
    {0xffe1, 0xA0, "shift_l"},          // Shift_L, VK_LSHIFT
    {0xffe2, 0xA1, "shift_r"},          // Shift_R, VK_RSHIFT
    {0xffe3, 0xA2, "ctrl_l"},           // Control_L, VK_LCONTROL
    {0xffe4, 0xA3, "ctrl_r"},           // Control_R, VK_RCONTROL
    {0xffe5, 0x14, "caps_lock"},        // Caps_Lock, VK_CAPITAL
    {0xffe7, 0, "meta_l"},              // Meta_L
    {0xffe8, 0, "meta_r"},              // Meta_R
    {0xffe9, 0xA4, "alt_l"},            // Alt_L, VK_LMENU
    {0xffea, 0xA5, "alt_r"},            // Alt_R, VK_RMENU
    {0xfe03, 0, "alt_gr"},              // ISO_Level3_Shift (Windows reports AltGr as alt_r)
    {0xffeb, 0x5B, "super_l"},          // Super_L, VK_LWIN
    {0xffec, 0x5C, "super_r"},          // Super_R, VK_RWIN
    {0xffff, 0x2E, "delete"},           // Delete, VK_DELETE
    {0, 0x10, "shift"},                 // VK_SHIFT: injected events may come without a side
    {0, 0x11, "ctrl"},                  // VK_CONTROL
    {0, 0x12, "alt"},                   // VK_MENU
    {0x1008ff2f, 0x5F, "sleep"},        // XF86Sleep, VK_SLEEP
    {0x1008ff12, 0xAD, "mute"},         // XF86AudioMute, VK_VOLUME_MUTE
    {0x1008ff11, 0xAE, "volume_down"},  // XF86AudioLowerVolume, VK_VOLUME_DOWN
    {0x1008ff13, 0xAF, "volume_up"},    // XF86AudioRaiseVolume, VK_VOLUME_UP
    {0x1008ff17, 0xB0, "next_track"},   // XF86AudioNext, VK_MEDIA_NEXT_TRACK
    {0x1008ff16, 0xB1, "prev_track"},   // XF86AudioPrev, VK_MEDIA_PREV_TRACK
    {0x1008ff15, 0xB2, "media_stop"},   // XF86AudioStop, VK_MEDIA_STOP
    {0x1008ff14, 0xB3, "play_pause"},   // XF86AudioPlay, VK_MEDIA_PLAY_PAUSE
};

// The name of the row whose `field` (keysym or vk) is `code`; 0 is no code.
inline std::optional<std::string_view> key_name_by(std::uint32_t KeyNameRow::*field,
                                                   std::uint32_t code) {
    if (code == 0)
        return std::nullopt;
    for (const KeyNameRow& row : kKeyNames) {
        if (row.*field == code)
            return row.name;
    }
    return std::nullopt;
}

inline std::optional<std::string_view> key_name_for_keysym(std::uint32_t keysym) {
    return key_name_by(&KeyNameRow::keysym, keysym);
}

inline std::optional<std::string_view> key_name_for_vk(std::uint32_t vk) {
    return key_name_by(&KeyNameRow::vk, vk);
}

}  // namespace platform
