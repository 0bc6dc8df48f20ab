#pragma once
// Tells when synthetic events made on one connection have come out of the X server's queue.
//
// XTest's requests are processed at once, but the events they make then go through the master
// device, and a frozen master (a synchronous grab: a window manager's click-to-focus grab, a
// busy client that owns one) holds them back until the grabbing client lets them go. A round
// trip does not see that wait. The master's raw events do: the server sends them as the master
// processes the event, after any freeze, to every client that selects them on the root window,
// grab or not. (The XTest slave's own raw events are sent before the freeze, so they tell
// nothing about delivery: measured with a page in Chromium clicked at 1000 a second, the slave's
// raw releases kept pace while the master's fell up to 2,200 clicks and 3 s behind. They do
// tell that the server has taken the event in, and so tell a frozen device from a server that
// has not yet got to the request.) Each controller selects both on its own connection and
// counts its own releases. It also notes the key presses that
// come out before them, for the wait on the key listener (x11_listener_progress.h).

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace platform::x11 {

class DeliveryWatch {
public:
    enum class Kind { button, key };

    // Selects the raw releases of `kind`, and every raw key press, on `display`; false (and the
    // watch stays off: done() is always true) without XInput2 2.2 or an XTest device of that
    // kind. Flushes but does not sync: the caller's next round trip puts the selection in
    // force.
    bool start(Display* display, Kind kind);

    // One release of `detail` (button number or keycode) was just sent through XTest.
    void sent(int detail);
    // A keycode this controller presses itself: its presses are no one's hotkey.
    void own_key(int keycode);

    // Counts `event` if it is a raw release of ours, notes it if it is a key press. True when the
    // event was the watch's to read, so the caller skips it; the caller reads every event of the
    // connection and hands each one here first.
    bool take(XEvent& event);

    // True when the next action may be made: every release sent has been delivered (or the
    // watch is off), or the one still outstanding has not even been taken in by the server
    // and the device has not been seen frozen within kFreezeMemory. A release taken in and
    // not delivered means a frozen device, and then nothing may be outstanding.
    bool done();
    // Writes off what is outstanding, after a wait that timed out.
    void forget() { outstanding_.clear(); }
    // The server time of the last key press, other than our own, seen since the last call:
    // the press came out of the server before whatever this connection read after it.
    std::optional<Time> take_key_seen() { return std::exchange(key_seen_, std::nullopt); }

    // How long a freeze, once seen, keeps the watch from letting an action stay outstanding.
    static constexpr std::chrono::seconds kFreezeMemory{1};

private:
    struct Action {
        int detail = 0;
        bool taken_in = false;  // the XTest slave's release came: the server processed it
    };

    Display* display_ = nullptr;
    int xi_opcode_ = 0;
    int release_type_ = 0;
    std::vector<int> xtest_devices_;   // the XTest slaves of every master, of our kind
    std::vector<Action> outstanding_;  // sent and not yet delivered, oldest first
    std::optional<std::chrono::steady_clock::time_point> frozen_at_;
    std::vector<int> own_keys_;
    std::optional<Time> key_seen_;
};

// The waiting loop of the controllers' await_delivery(): calls `read` (which reads every event
// queued on the connection and returns the watch's done()) until it returns true, `timeout`
// passes or `stop` turns true, waiting on the connection's socket `fd` in between. Returns the
// last answer of `read`. Xlib may have read events into its queue in any call, so `read` runs
// before every wait; a wait lasts at most a short slice, so a stop is noticed at once.
bool await_reads(int fd, std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                 const std::function<bool()>& read);

}  // namespace platform::x11
