#include "platform/fake/fake_shell.h"

namespace platform {

namespace fake {

ShellState& shell() {
    static ShellState state;
    return state;
}

void reset_shell() {
    shell() = ShellState{};
}

}  // namespace fake

void set_app_user_model_id(std::wstring_view id) {
    fake::shell().app_ids.emplace_back(id);
}

bool wayland_session() {
    return fake::shell().wayland;
}

std::optional<std::string> display_problem() {
    return fake::shell().display_problem;
}

RunningCopy close_running_copy(std::string_view title) {
    fake::shell().close_requests.emplace_back(title);
    return fake::shell().running_copy;
}

void drop_pointer_button_state_events(void* xcb_connection) {
    fake::shell().quieted_connections.push_back(xcb_connection);
}

void make_app_window(NativeWindow window) {
    fake::shell().app_windows.push_back(window);
}

bool frameless_window_needs_minimize_hint() {
    return false;
}

bool set_window_shape(NativeWindow window, const std::vector<ShapeRect>& rects) {
    if (fake::shell().keep_shapes)
        fake::shell().shapes[window.window] = rects;
    return fake::shell().takes_shapes;
}

}  // namespace platform
