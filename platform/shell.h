#pragma once
// Start-up calls to the desktop shell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Gives the process its taskbar identity. Every failure is swallowed. No-op where the
// platform has no such notion.
void set_app_user_model_id(std::wstring_view id);

// The program's own name: the executable's base name on Windows ("velmora-clicks.exe"), and on
// X11 the class part of the WM_CLASS property that the windowing toolkit gives our windows.
inline constexpr std::string_view kProgramName = "velmora-clicks";

// True in a Wayland desktop session (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland). Such a
// session needs the desktop's portals for input and the hotkey, and the window still has to be an
// X11 client (XWayland): a Wayland client cannot keep itself on top, place itself or shape its
// input region. Always false on Windows.
bool wayland_session();

// Why the program cannot open its windows here, as a sentence for standard error, or nothing
// when it can. On Linux that is an X display (XWayland on a Wayland desktop) that cannot be
// opened; on Windows there is always a desktop.
std::optional<std::string> display_problem();

// What close_running_copy() found and did.
enum class RunningCopy {
    none,         // no window of a running copy (or no desktop to look on)
    asked,        // its window was sent the close request
    unreachable,  // its window was found, but the request could not be sent: on Windows an
                  // elevated copy, whose window takes no message from ours, or a window gone in
                  // between
};

// Asks a running copy of this program to close: finds one top-level window titled `title`
// that belongs to this program (see kProgramName; matched case-insensitively) and sends it the
// platform's close request. Windows of other programs that bear the same title are left alone.
RunningCopy close_running_copy(std::string_view title);

// The toolkit asks XKB for every detail of the keyboard state, pointer buttons included, so
// each click that the worker makes (and every other on the desktop) wakes the toolkit's event
// thread and its UI thread twice for nothing: a button changes no modifier or group. Clicking
// at 1 ms that was most of the program's CPU. Keeps every detail but the pointer buttons on
// `xcb_connection`, the toolkit's own X connection (an xcb_connection_t*), once the toolkit has
// made its choice. Does nothing for a null connection, and off X11.
void drop_pointer_button_state_events(void* xcb_connection);

// A window as the windowing toolkit reports it. X11: the toolkit's Xlib display (requests go
// out on the toolkit's own connection, so they follow its creation of the window) and the
// window id. Windows: the handle; `display` is unused.
struct NativeWindow {
    void* display = nullptr;
    std::uintptr_t window = 0;
};

// Extended window style bits, Windows' values.
inline constexpr std::int32_t kToolWindowStyle = 0x80;
inline constexpr std::int32_t kAppWindowStyle = 0x40000;

// The extended style that gives a window its own taskbar button: the tool-window bit cleared,
// the app-window bit set, every other bit as it was.
constexpr std::int32_t app_window_style(std::int32_t style) {
    return (style & ~kToolWindowStyle) | kAppWindowStyle;
}

// Gives an undecorated top-level window its own taskbar button. Windows: on the top-level
// window (the reported window's parent when the reported one is a child, else the reported
// window itself) sets app_window_style() and has the frame style applied. X11: nothing to do;
// the window manager lists every normal client window. Every failure is swallowed.
void make_app_window(NativeWindow window);

// Whether a frameless window has to ask for a minimise button for its taskbar button to
// minimise it (Windows ignores the taskbar's minimise without one).
bool frameless_window_needs_minimize_hint();

// Where the desktop has no taskbar to minimise to but a place of its own to keep windows out of
// sight (Sway's scratchpad, which its own key or `swaymsg scratchpad show` brings back).
bool desktop_has_scratchpad();
// Moves this process's windows there; false where there is none or the desktop refused.
bool hide_in_scratchpad();

// Where the desktop ignores an X11 program's own moves but offers a way of its own (Sway's IPC):
// puts this process's window's top-left corner at (`x`, `y`) and returns true; false elsewhere.
bool place_window_through_desktop(int x, int y);

// Where the desktop answers an X11 program's own moves by centring the window again (Sway), so
// that a drag has to be the desktop's own: asked for at the press, it follows the pointer until
// the release, which the program then never sees.
bool desktop_runs_drags();

// A rectangle in device pixels, relative to the window's top-left corner.
struct ShapeRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Makes exactly `rects` the window's visible and pointer-sensitive area, in device pixels;
// everywhere else the windows below show through and take the pointer. An empty list leaves
// nothing of the window. False when the platform cannot do it here (no display, no shape
// support, no window); the caller then falls back to the toolkit's own mask.
bool set_window_shape(NativeWindow window, const std::vector<ShapeRect>& rects);

}  // namespace platform
