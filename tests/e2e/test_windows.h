#pragma once
// Windows of the test's own on the X server, for what lies below or above the widget: the X11
// tests and the Windows program's tests under Wine (whose windows are X windows too) share them.

// First: it brings GoogleTest in before Xlib, whose macros (None, Bool) break GoogleTest's
// headers.
#include "app_session.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

namespace e2e {

inline constexpr unsigned long kUnderColour = 0xc0c0c0;
inline constexpr unsigned long kCoverColour = 0x20a040;

// A window placed exactly (override-redirect: no window manager in the way) and kept at the
// bottom of the stack, that records the presses that reach it.
class Underlay {
public:
    Underlay(int x, int y, int width, int height) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = kUnderColour;
        attributes.event_mask = ButtonPressMask;
        window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                                CopyFromParent, InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapWindow(display_, window_);
        XLowerWindow(display_, window_);
        XSync(display_, False);
    }
    Underlay(const Underlay&) = delete;
    Underlay& operator=(const Underlay&) = delete;
    ~Underlay() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    // Whether a press of the first button arrives within `timeout`.
    bool pressed_within(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            XEvent event;
            while (XCheckWindowEvent(display_, window_, ButtonPressMask, &event)) {
                if (event.xbutton.button == Button1)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// A managed window of another application, stacked as the window manager stacks any.
class Cover {
public:
    Cover(int x, int y) {
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, 200, 200, 0, 0,
                                      kCoverColour);
        XStoreName(display_, window_, "cover");
        XMapWindow(display_, window_);
        XSync(display_, False);
        run("xdotool search --sync --name '^cover$' windowmove --sync " + id() + " " +
            std::to_string(x) + " " + std::to_string(y));
    }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;
    ~Cover() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    std::string id() const { return std::to_string(window_); }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

}  // namespace e2e
