#pragma once
// Finding a running copy of the program among the X server's top-level windows. Exposed for
// tests, which exercise both ways of listing the windows under one window manager.

#include <xcb/xcb.h>

#include <optional>
#include <string_view>
#include <vector>

namespace platform::x11 {

enum class WindowSource {
    automatic,    // the window manager's list when it keeps one, else the window tree
    client_list,  // _NET_CLIENT_LIST on the root window (empty when it is missing)
    window_tree,  // the root's children, and a frame's children where a reparenting window
                  // manager put the client inside a frame
};

// Client windows in the order the source gives them (mapping order, or bottom to top).
std::vector<xcb_window_t> client_windows(xcb_connection_t* connection, xcb_window_t root,
                                         WindowSource source);

// The first client window titled `title` (_NET_WM_NAME, else WM_NAME) whose WM_CLASS class
// is kProgramName, compared case-insensitively. Windows that vanish meanwhile are skipped.
std::optional<xcb_window_t> find_running_copy(xcb_connection_t* connection, xcb_window_t root,
                                              std::string_view title,
                                              WindowSource source = WindowSource::automatic);

// Sends the ICCCM close request (WM_PROTOCOLS / WM_DELETE_WINDOW). False if the window is gone.
bool send_close_request(xcb_connection_t* connection, xcb_window_t window);

}  // namespace platform::x11
