#pragma once
// Small Xlib helpers for the X11 tests: a connection of the test's own, client windows with
// chosen WM_CLASS and titles, injected keys and the Caps Lock state.

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

inline DisplayPtr open() {
    return DisplayPtr(XOpenDisplay(nullptr));
}

// Polls `condition` every few milliseconds until it holds or `timeout` passes.
template <typename Condition>
bool eventually(Condition condition,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct WindowProps {
    std::string instance = "velmora-clicks";
    std::string wm_class = "velmora-clicks";  // empty: no WM_CLASS at all
    std::string title = "Auto Clicker";
    bool net_wm_name = true;  // title in _NET_WM_NAME; else in WM_NAME only
    bool override_redirect = false;
    Window parent = None;  // None: the root window
};

// Creates and maps a window as a toolkit would: WM_CLASS, title, WM_PROTOCOLS with
// WM_DELETE_WINDOW. Returns once the window is mapped.
inline Window make_window(Display* display, const WindowProps& props) {
    const Window parent = props.parent != None ? props.parent : DefaultRootWindow(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = props.override_redirect ? True : False;
    attributes.event_mask = StructureNotifyMask;
    const Window window =
        XCreateWindow(display, parent, 10, 10, 200, 150, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    if (!props.wm_class.empty()) {
        std::string value = props.instance + '\0' + props.wm_class + '\0';
        XChangeProperty(display, window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()),
                        static_cast<int>(value.size()));
    }
    if (props.net_wm_name) {
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                        XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(props.title.data()),
                        static_cast<int>(props.title.size()));
    } else {
        XStoreName(display, window, props.title.c_str());
    }
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XMapWindow(display, window);
    XEvent event;
    XWindowEvent(display, window, StructureNotifyMask, &event);
    while (event.type != MapNotify) {
        XWindowEvent(display, window, StructureNotifyMask, &event);
    }
    return window;
}

// Presses and releases the key whose level-0 keysym is `sym`, as another program would.
inline void tap(Display* display, KeySym sym) {
    const KeyCode keycode = XKeysymToKeycode(display, sym);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    XSync(display, False);
}

inline void set_caps_lock(Display* display, bool on) {
    XkbLockModifiers(display, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
    XSync(display, False);
}

// The whole core keyboard mapping, to compare before and after a temporary binding.
inline std::vector<KeySym> keyboard_mapping(Display* display) {
    int min = 0;
    int max = 0;
    XDisplayKeycodes(display, &min, &max);
    int per = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> mapping(syms, syms + static_cast<std::ptrdiff_t>(max - min + 1) * per);
    XFree(syms);
    return mapping;
}

}  // namespace xtest
