// Windows needs no session for input, and its key listener sees every key.

#include "platform/input.h"

namespace platform {

Backend make_backend() {
    Backend backend;
    backend.mouse = make_mouse_controller();
    backend.keyboard = make_keyboard_controller();
    backend.key_listener = make_key_listener();
    return backend;
}

}  // namespace platform
