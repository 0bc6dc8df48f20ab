// The choice between the X11 backend and the portals, made once at start-up.

#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/input.h"
#include "platform/portal/global_shortcuts.h"
#include "platform/portal/remote_desktop.h"
#include "platform/portal/restore_token.h"
#include "platform/shell.h"
#include "platform/wlroots/sway_hotkey.h"
#include "platform/wlroots/virtual_input.h"

namespace platform {

Backend make_backend() {
    Backend backend;
    // The key listener runs on XWayland too: it sees the keys typed into the widget, which is
    // how a new hotkey is captured.
    backend.key_listener = make_key_listener();
    if (!wayland_session()) {
        backend.mouse = make_mouse_controller();
        backend.keyboard = make_keyboard_controller();
        return backend;
    }
    if (wlroots::offers_virtual_input()) {
        auto session = std::make_shared<wlroots::VirtualInput>();
        backend.mouse = wlroots::make_mouse(session);
        backend.keyboard = wlroots::make_keyboard(session);
        backend.session = std::move(session);
        const char* sway = std::getenv("SWAYSOCK");  // NOLINT(concurrency-mt-unsafe)
        if (sway != nullptr && *sway != '\0') {
            // Sway binds the key itself; the action stays for the user's own bindings.
            backend.hotkey = std::make_unique<wlroots::SwayHotkey>(
                wlroots::SwayHotkeyOptions{.socket = sway,
                                           .record = wlroots::default_record_path()},
                std::make_unique<portal::GlobalShortcuts>(portal::GlobalShortcutsOptions{
                    .bus_address = {}, .app_id = VELMORA_APP_ID, .shortcuts = false}));
        } else {
            // Hyprland has a GlobalShortcuts portal of its own; the others take the action.
            backend.hotkey = std::make_unique<portal::GlobalShortcuts>(
                portal::GlobalShortcutsOptions{.bus_address = {}, .app_id = VELMORA_APP_ID});
        }
        return backend;
    }
    // The restore token is written here only: on X11 and Windows nothing is kept.
    portal::RemoteDesktopOptions options;
    options.app_id = VELMORA_APP_ID;
    options.token_file = portal::default_token_file();
    auto session = std::make_shared<portal::RemoteDesktop>(std::move(options));
    backend.mouse = portal::make_mouse(session);
    backend.keyboard = portal::make_keyboard(session);
    backend.session = std::move(session);
    backend.hotkey = std::make_unique<portal::GlobalShortcuts>(
        portal::GlobalShortcutsOptions{.bus_address = {}, .app_id = VELMORA_APP_ID});
    return backend;
}

}  // namespace platform
