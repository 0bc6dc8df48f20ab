// The choice between the X11 backend and the portals, made once at start-up.

#include <memory>
#include <utility>

#include "platform/input.h"
#include "platform/portal/global_shortcuts.h"
#include "platform/portal/remote_desktop.h"
#include "platform/portal/restore_token.h"
#include "platform/shell.h"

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
