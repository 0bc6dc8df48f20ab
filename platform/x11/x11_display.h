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

// Hands every event that has come on `display` to `take`, oldest first. XPending reads the
// socket until a read finds nothing more; asking it again once the queue is empty would read
// the socket only to find nothing, a system call each time the worker acts. So the events that
// one XPending brought are taken from the queue alone, and what comes meanwhile waits for the
// next call (a caller that waits for more polls the socket between calls).
template <typename Take>
void read_arrived_events(Display* display, Take&& take) {
    for (int queued = XPending(display); queued > 0;
         queued = XEventsQueued(display, QueuedAlready)) {
        XEvent event;
        XNextEvent(display, &event);
        take(event);
    }
}

}  // namespace platform::x11
