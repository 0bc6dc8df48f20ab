#pragma once
// Owning handle for an Xlib connection. Each controller and the listener hold their own:
// one Display is never shared between threads.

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
