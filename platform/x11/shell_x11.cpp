// Shell calls on X11. Finding a running copy uses XCB rather than Xlib: a window can vanish
// between listing and reading it, and XCB hands such an error back with the reply, where Xlib
// would route it through a process-wide error handler (whose default ends the process). The
// calls on our own window use the toolkit's Xlib display, whose errors the toolkit handles.

#include "platform/x11/shell_x11.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/shell.h"

// Xlib after the XCB headers: it defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace platform {
namespace x11 {
namespace {

// Titles and class names longer than this (in 32-bit units) cannot be ours.
constexpr std::uint32_t kTextLength = 1024;
// Far beyond any real number of top-level windows.
constexpr std::uint32_t kListLength = 1 << 16;

template <typename T>
struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t intern(xcb_connection_t* connection, std::string_view name) {
    const auto cookie =
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The value of a format-8 property, or nothing when it is missing, has another type or format,
// is too long, or the window is gone.
std::optional<std::string> text_reply(xcb_connection_t* connection,
                                      xcb_get_property_cookie_t cookie, xcb_atom_t type) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, &error));
    std::free(error);
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8 || reply->bytes_after != 0 ||
        (type != XCB_GET_PROPERTY_TYPE_ANY && reply->type != type)) {
        return std::nullopt;
    }
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

xcb_get_property_cookie_t ask_text(xcb_connection_t* connection, xcb_window_t window,
                                   xcb_atom_t property, xcb_atom_t type) {
    return xcb_get_property(connection, 0, window, property, type, 0, kTextLength);
}

// The class part of WM_CLASS: the second of two NUL-terminated strings.
std::optional<std::string> class_part(const std::optional<std::string>& wm_class) {
    if (!wm_class) {
        return std::nullopt;
    }
    const auto first_end = wm_class->find('\0');
    if (first_end == std::string::npos) {
        return std::nullopt;
    }
    std::string rest = wm_class->substr(first_end + 1);
    const auto second_end = rest.find('\0');
    if (second_end != std::string::npos) {
        rest.resize(second_end);
    }
    return rest;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto lower = [](char ch) {
        return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::vector<xcb_window_t>> listed_clients(xcb_connection_t* connection,
                                                        xcb_window_t root) {
    const xcb_atom_t list_atom = intern(connection, "_NET_CLIENT_LIST");
    if (list_atom == XCB_ATOM_NONE) {
        return std::nullopt;
    }
    const auto cookie =
        xcb_get_property(connection, 0, root, list_atom, XCB_ATOM_WINDOW, 0, kListLength);
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32) {
        return std::nullopt;  // no window manager keeps the list
    }
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<xcb_window_t>(windows, windows + count);
}

std::vector<xcb_window_t> children(xcb_connection_t* connection, xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_query_tree_reply_t> reply(xcb_query_tree_reply(connection, cookie, &error));
    std::free(error);
    if (!reply) {
        return {};
    }
    const xcb_window_t* first = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(first, first + xcb_query_tree_children_length(reply.get()));
}

std::vector<xcb_window_t> tree_clients(xcb_connection_t* connection, xcb_window_t root) {
    const std::vector<xcb_window_t> top = children(connection, xcb_query_tree(connection, root));
    // Requests go out together and replies are collected afterwards: one round trip per
    // stage instead of one per window.
    std::vector<xcb_get_property_cookie_t> classes;
    classes.reserve(top.size());
    for (const xcb_window_t window : top) {
        classes.push_back(ask_text(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING));
    }
    std::vector<bool> is_client;
    is_client.reserve(top.size());
    std::vector<xcb_query_tree_cookie_t> frames;
    for (std::size_t i = 0; i < top.size(); ++i) {
        is_client.push_back(text_reply(connection, classes[i], XCB_ATOM_STRING).has_value());
        if (!is_client.back()) {
            frames.push_back(xcb_query_tree(connection, top[i]));
        }
    }
    std::vector<xcb_window_t> clients;
    std::size_t frame = 0;
    for (std::size_t i = 0; i < top.size(); ++i) {
        if (is_client[i]) {
            clients.push_back(top[i]);
        } else {
            const auto inner = children(connection, frames[frame++]);
            clients.insert(clients.end(), inner.begin(), inner.end());
        }
    }
    return clients;
}

}  // namespace

std::vector<xcb_window_t> client_windows(xcb_connection_t* connection, xcb_window_t root,
                                         WindowSource source) {
    if (source != WindowSource::window_tree) {
        auto listed = listed_clients(connection, root);
        if (listed || source == WindowSource::client_list) {
            return listed.value_or(std::vector<xcb_window_t>{});
        }
    }
    return tree_clients(connection, root);
}

std::optional<xcb_window_t> find_running_copy(xcb_connection_t* connection, xcb_window_t root,
                                              std::string_view title, WindowSource source) {
    const xcb_atom_t net_wm_name = intern(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8_string = intern(connection, "UTF8_STRING");
    const std::vector<xcb_window_t> windows = client_windows(connection, root, source);

    struct Asked {
        xcb_get_property_cookie_t wm_class, net_name, name;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (const xcb_window_t window : windows) {
        asked.push_back(
            {ask_text(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING),
             ask_text(connection, window, net_wm_name, utf8_string),
             ask_text(connection, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY)});
    }
    std::optional<xcb_window_t> found;
    // Every reply is collected, also after a match: XCB keeps unread replies until they are.
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const auto wm_class =
            class_part(text_reply(connection, asked[i].wm_class, XCB_ATOM_STRING));
        auto window_title = text_reply(connection, asked[i].net_name, utf8_string);
        const auto old_title = text_reply(connection, asked[i].name, XCB_GET_PROPERTY_TYPE_ANY);
        if (!window_title) {
            window_title = old_title;
        }
        if (!found && wm_class && equal_ignoring_case(*wm_class, kProgramName) && window_title &&
            *window_title == title) {
            found = windows[i];
        }
    }
    return found;
}

bool send_close_request(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t protocols = intern(connection, "WM_PROTOCOLS");
    const xcb_atom_t delete_window = intern(connection, "WM_DELETE_WINDOW");
    if (protocols == XCB_ATOM_NONE || delete_window == XCB_ATOM_NONE) {
        return false;
    }
    // xcb_send_event copies exactly 32 bytes, the size of every core event.
    std::array<char, 32> buffer{};
    auto* message = reinterpret_cast<xcb_client_message_event_t*>(buffer.data());
    message->response_type = XCB_CLIENT_MESSAGE;
    message->format = 32;
    message->window = window;
    message->type = protocols;
    message->data.data32[0] = delete_window;
    message->data.data32[1] = XCB_CURRENT_TIME;
    const auto cookie =
        xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, buffer.data());
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool sent = error == nullptr;
    std::free(error);
    return sent;
}

}  // namespace x11

// getenv is safe here: both run at start-up, and nothing in the program changes its environment
// except main() before any thread starts.
bool wayland_session() {
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");  // NOLINT(concurrency-mt-unsafe)
    const char* session_type = std::getenv("XDG_SESSION_TYPE");    // NOLINT(concurrency-mt-unsafe)
    return (wayland_display != nullptr && *wayland_display != '\0') ||
           (session_type != nullptr && std::string_view(session_type) == "wayland");
}

std::optional<std::string> display_problem() {
    const char* name = std::getenv("DISPLAY");  // NOLINT(concurrency-mt-unsafe)
    const std::string where = wayland_session()
                                  ? " (a Wayland desktop runs X11 programs on XWayland: "
                                    "enable XWayland, or log in to an X11 session)"
                                  : "";
    if (name == nullptr || *name == '\0') {
        return "no X display: DISPLAY is not set" + where;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return "cannot open the X display " + std::string(name) + where;
    }
    XCloseDisplay(display);
    return std::nullopt;
}

void set_app_user_model_id(std::wstring_view /*id*/) {
    // X11 has no such notion: WM_CLASS, which the toolkit sets, groups the windows instead.
}

RunningCopy close_running_copy(std::string_view title) {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return RunningCopy::none;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    RunningCopy found = RunningCopy::none;
    if (screens.rem > 0) {
        if (const auto window = x11::find_running_copy(connection, screens.data->root, title)) {
            found = x11::send_close_request(connection, *window) ? RunningCopy::asked
                                                                 : RunningCopy::unreachable;
        }
    }
    xcb_disconnect(connection);
    return found;
}

}  // namespace platform

// The window calls below use the toolkit's Xlib display, so that they reach the server after
// the toolkit's own requests for the same window.
namespace platform {

void make_app_window(NativeWindow /*window*/) {}

bool frameless_window_needs_minimize_hint() {
    return false;
}

bool set_window_shape(NativeWindow window, const std::vector<ShapeRect>& rects) {
    auto* display = static_cast<Display*>(window.display);
    if (display == nullptr || window.window == 0) {
        return false;
    }
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(display, &event_base, &error_base)) {
        return false;
    }
    // X rectangles are 16-bit; a window is never larger, and a bigger request would be
    // silently wrapped by the protocol.
    std::vector<XRectangle> shape;
    shape.reserve(rects.size());
    for (const ShapeRect& rect : rects) {
        if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
            rect.x + rect.width > 0x7fff || rect.y + rect.height > 0x7fff) {
            continue;
        }
        shape.push_back({static_cast<short>(rect.x), static_cast<short>(rect.y),
                         static_cast<unsigned short>(rect.width),
                         static_cast<unsigned short>(rect.height)});
    }
    // The bounding shape alone: the input area of a window is its bounding shape unless an
    // input shape narrows it further, so pointer input passes where the window is not drawn.
    XShapeCombineRectangles(display, static_cast<Window>(window.window), ShapeBounding, 0, 0,
                            shape.data(), static_cast<int>(shape.size()), ShapeSet, Unsorted);
    XFlush(display);
    return true;
}

}  // namespace platform
