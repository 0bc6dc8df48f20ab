#pragma once
// How far the key listener has got, for the click worker's controllers.
//
// The hotkey and the worker's own events reach the program on different connections: the
// listener's and each controller's. When F6 comes while a click is still held in the server,
// the server sends F6 first, but the listener may read it after the worker has read its click's
// delivery and made the next click, which then also follows F6. The controllers see key presses
// on their own connection in the server's order, so a controller that sees one come before its
// delivery waits here until the listener has handled that press too (and so posted the toggle
// it may mean).

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>

namespace platform::x11 {

class ListenerProgress {
public:
    void started();
    void stopped();
    // The listener's handler has returned for a key press of server time `time`.
    void handled(Time time);
    // Returns once the listener has handled the presses up to `time` (server time, which wraps),
    // or no listener runs, or `timeout` passes, or `stop` turns true.
    void await_handled(Time time, std::chrono::milliseconds timeout,
                       const std::atomic<bool>& stop) const;

private:
    std::atomic<int> listeners_{0};
    std::atomic<bool> any_{false};
    std::atomic<std::uint32_t> last_{0};
};

// The process's one record: the listener and the controllers meet in it.
ListenerProgress& listener_progress();

}  // namespace platform::x11
