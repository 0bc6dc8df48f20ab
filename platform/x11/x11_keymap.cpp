/*
 * Compiles the keymap of the server's core keyboard and keeps a state object that follows its
 * modifiers and groups. Construction gets as far as a device id, which is what connected() tests;
 * keymap and state stay null until reload() succeeds. reload() builds both replacements before it
 * drops the old pair, and set_state() then feeds reported modifiers and groups into the current
 * state.
 */
#include "platform/x11/x11_keymap.h"

#include <xkbcommon/xkbcommon-x11.h>

namespace platform::x11 {

ServerKeymap::ServerKeymap() {
    // xcb_connect() returns an object even when it fails, so the error check decides, and the
    // destructor can disconnect in either case.
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        return;
    }
    if (!xkb_x11_setup_xkb_extension(
            connection_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return;
    }
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context_ == nullptr) {
        return;
    }
    // Gives -1 on failure, the same value that connected() takes as not connected.
    device_id_ = xkb_x11_get_core_keyboard_device_id(connection_);
}

ServerKeymap::~ServerKeymap() {
    // The unref functions accept null, so a construction that stopped early needs no special case.
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    xcb_disconnect(connection_);
}

bool ServerKeymap::reload() {
    if (!connected() || xcb_connection_has_error(connection_)) {
        return false;
    }
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, device_id_,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        return false;
    }
    xkb_state* state = xkb_x11_state_new_from_device(keymap, connection_, device_id_);
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // Pointers taken earlier from keymap() or state() end here unless their holder took a
    // reference.
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    state_ = state;
    return true;
}

void ServerKeymap::set_state(std::uint32_t base_mods, std::uint32_t latched_mods,
                             std::uint32_t locked_mods, std::int32_t base_group,
                             std::int32_t latched_group, std::int32_t locked_group) {
    if (state_ == nullptr) {
        return;
    }
    // Groups arrive as signed values (a latched group may be negative); xkbcommon takes them
    // bit for bit and wraps the effective group into range itself.
    xkb_state_update_mask(state_, base_mods, latched_mods, locked_mods,
                          static_cast<xkb_layout_index_t>(base_group),
                          static_cast<xkb_layout_index_t>(latched_group),
                          static_cast<xkb_layout_index_t>(locked_group));
}

}  // namespace platform::x11
