#pragma once
// Owning handle for an Xlib connection. Each controller and the listener hold their own:
// a Display shared with a helper thread (the keyboard's restorer) is used under a lock.

#include <X11/Xlib.h>

#include <memory>

namespace platform::x11 {

struct DisplayCloser {
    void operator()(Display* display) const {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

}  // namespace platform::x11
