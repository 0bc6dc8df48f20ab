// Global key listener from XInput2 raw key events.
//
// Raw events are sent to every client that selects them on the root window, take no grab,
// include presses made through XTest and arrive as the server processes the key. (The RECORD
// extension, the other way to watch all input, can lag by a second or more on some servers.)

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/input.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_listener_progress.h"

namespace platform {
namespace {

using x11::DisplayPtr;

// What the listener thread owns. Shared with the KeyListener object so that the thread can be
// left to finish on its own when stop() runs on the thread itself (from the handler).
struct ListenerState {
    std::atomic<bool> stopping{false};
    int wake_fd = -1;
    DisplayPtr display;
    std::unique_ptr<x11::ServerKeymap> keymap;
    int xi_opcode = 0;
    int xkb_event_base = 0;
    bool keymap_stale = false;
    KeyListener::Handler handler;

    ~ListenerState() {
        if (wake_fd >= 0) {
            close(wake_fd);
        }
    }

    void wake() const {
        const std::uint64_t one = 1;
        // A full counter already wakes the thread; nothing to do about a failed write.
        [[maybe_unused]] const ssize_t written = write(wake_fd, &one, sizeof one);
    }

    void handle(XEvent& event);
    void report(unsigned int keycode);
    void run();
};

void ListenerState::report(unsigned int keycode) {
    if (keymap_stale && keymap->reload()) {
        keymap_stale = false;
    }
    if (keymap->state() == nullptr) {
        return;
    }
    const Key key = x11::key_for_press(keymap->state(), keycode);
    try {
        handler(key);
    } catch (...) {
        // The handler's failure must not end the listening.
    }
}

void ListenerState::handle(XEvent& event) {
    if (event.type == GenericEvent && event.xcookie.extension == xi_opcode) {
        if (!XGetEventData(display.get(), &event.xcookie)) {
            return;
        }
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const bool press = event.xcookie.evtype == XI_RawKeyPress;
        const bool repeat = (raw->flags & XIKeyRepeat) != 0;
        const unsigned int keycode = static_cast<unsigned int>(raw->detail);
        const Time time = raw->time;
        XFreeEventData(display.get(), &event.xcookie);
        if (press && !repeat) {
            report(keycode);
        }
        if (press) {
            // After the handler: the toggle a hotkey asks for is posted by now.
            x11::listener_progress().handled(time);
        }
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request != MappingPointer) {
            keymap_stale = true;
        }
        return;
    }
    if (event.type == xkb_event_base) {
        const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
        switch (xkb->any.xkb_type) {
            case XkbMapNotify:
            case XkbNewKeyboardNotify:
                // Reloaded lazily at the next press: a burst of changes costs one reload.
                keymap_stale = true;
                break;
            case XkbStateNotify:
                // The server sends this after a modifier key's own raw event and before the
                // next key's, so each press is read with the modifiers in force for it.
                keymap->set_state(xkb->state.base_mods, xkb->state.latched_mods,
                                  xkb->state.locked_mods, xkb->state.base_group,
                                  xkb->state.latched_group, xkb->state.locked_group);
                break;
            default:
                break;
        }
    }
}

void ListenerState::run() {
    Display* dpy = display.get();
    while (!stopping.load()) {
        // Xlib may already hold read events in its queue; poll() sees only the socket.
        while (XPending(dpy) > 0 && !stopping.load()) {
            XEvent event;
            XNextEvent(dpy, &event);
            handle(event);
        }
        if (stopping.load()) {
            break;
        }
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_fd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            // The server went away. Touching the connection again would run Xlib's fatal
            // I/O error handler, which ends the process.
            break;
        }
    }
}

class X11KeyListener final : public KeyListener {
public:
    ~X11KeyListener() override { stop(); }

    void start(Handler handler) override {
        std::lock_guard lock(mutex_);
        if (started_) {
            return;
        }
        started_ = true;
        auto state = std::make_shared<ListenerState>();
        state->handler = std::move(handler);
        if (!setup(*state)) {
            return;  // no display or no XInput2: there is nothing to listen to
        }
        state_ = state;
        x11::listener_progress().started();
        thread_ = std::thread([state] { state->run(); });
    }

    void stop() override {
        std::shared_ptr<ListenerState> state;
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            state = std::move(state_);
            thread = std::move(thread_);
        }
        if (!state) {
            return;
        }
        x11::listener_progress().stopped();
        state->stopping.store(true);
        state->wake();
        if (!thread.joinable()) {
            return;
        }
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // called from the handler: the thread ends when it returns
        } else {
            thread.join();
        }
    }

private:
    // Everything that can fail happens here, on the caller's thread, and the selection is in
    // force when start() returns: a press right after start() is reported.
    static bool setup(ListenerState& state) {
        DisplayPtr display(XOpenDisplay(nullptr));
        if (!display) {
            return false;
        }
        Display* dpy = display.get();
        int event = 0;
        int error = 0;
        if (!XQueryExtension(dpy, "XInputExtension", &state.xi_opcode, &event, &error)) {
            return false;
        }
        int major = 2;
        int minor = 2;
        if (XIQueryVersion(dpy, &major, &minor) != Success) {
            return false;
        }
        int xkb_opcode = 0;
        int xkb_major = XkbMajorVersion;
        int xkb_minor = XkbMinorVersion;
        if (!XkbQueryExtension(dpy, &xkb_opcode, &state.xkb_event_base, &error, &xkb_major,
                               &xkb_minor)) {
            return false;
        }

        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
        constexpr unsigned int kMapEvents = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
        XkbSelectEvents(dpy, XkbUseCoreKbd, kMapEvents, kMapEvents);
        XkbSelectEventDetails(dpy, XkbUseCoreKbd, XkbStateNotify, XkbAllStateComponentsMask,
                              XkbModifierStateMask | XkbGroupStateMask);
        // Selections first, keymap second: a change in between is then announced, not lost.
        XSync(dpy, False);

        auto keymap = std::make_unique<x11::ServerKeymap>();
        if (!keymap->connected() || !keymap->reload()) {
            return false;
        }
        const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd < 0) {
            return false;
        }
        state.wake_fd = wake_fd;
        state.display = std::move(display);
        state.keymap = std::move(keymap);
        return true;
    }

    std::mutex mutex_;
    bool started_ = false;
    std::shared_ptr<ListenerState> state_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<KeyListener> make_key_listener() {
    return std::make_unique<X11KeyListener>();
}

}  // namespace platform
