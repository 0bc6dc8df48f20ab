#pragma once
// The server's keymap and keyboard state as xkbcommon objects.

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>

namespace platform::x11 {

// Fetches the keymap through a private XCB connection: xkbcommon-x11 speaks XCB, and Xlib
// hands out its XCB connection only through libX11-xcb, which this build does not use. The
// owner watches for keymap changes on its own Xlib connection and calls reload(); the server
// has applied a change before it announces it, so a reload after the notice sees it.
class ServerKeymap {
public:
    ServerKeymap();
    ~ServerKeymap();
    ServerKeymap(const ServerKeymap&) = delete;
    ServerKeymap& operator=(const ServerKeymap&) = delete;

    // False when the connection or the XKB extension is unavailable; nothing else works then.
    bool connected() const { return device_id_ >= 0; }

    // Fetches the current keymap and state. On failure the previous ones stay.
    bool reload();

    // Null until a reload succeeded.
    xkb_keymap* keymap() const { return keymap_; }
    xkb_state* state() const { return state_; }

    // Replaces the modifier and layout state, as reported by an XkbStateNotify or XkbGetState.
    void set_state(std::uint32_t base_mods, std::uint32_t latched_mods, std::uint32_t locked_mods,
                   std::int32_t base_group, std::int32_t latched_group, std::int32_t locked_group);

private:
    xcb_connection_t* connection_ = nullptr;
    xkb_context* context_ = nullptr;
    std::int32_t device_id_ = -1;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

}  // namespace platform::x11
