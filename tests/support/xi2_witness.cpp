#include "support/xi2_witness.h"
// GoogleTest before Xlib: X.h defines None and Bool as macros.
#include "support/display.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

std::optional<std::string> display_unavailable() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        return std::string("DISPLAY is not set");
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return std::string("cannot open display ") + name;
    }
    XCloseDisplay(display);
    return std::nullopt;
}

bool display_required() {
    const char* value = std::getenv("VELMORA_REQUIRE_DISPLAY");
    return value != nullptr && *value != '\0';
}

Xi2Witness::~Xi2Witness() {
    stop();
}

bool Xi2Witness::start() {
    if (display_ != nullptr) {
        return true;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode_, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    int xkb_opcode = 0;
    int xkb_major = XkbMajorVersion;
    int xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &xkb_opcode, &xkb_event_base_, &error, &xkb_major, &xkb_minor)) {
        XkbSelectEvents(display, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
    } else {
        xkb_event_base_ = -1;  // core MappingNotify still arrives
    }
    XSync(display, False);
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
        XCloseDisplay(display);
        return false;
    }
    display_ = display;
    XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
    refresh_keymap();
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Xi2Witness::stop() {
    if (display_ == nullptr) {
        return;
    }
    stopping_ = true;
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
    XCloseDisplay(display_);
    display_ = nullptr;
    close(wake_fd_);
    wake_fd_ = -1;
}

void Xi2Witness::reset() {
    // What the server processed before the call may still be on its way to this thread; read
    // it first, or it would be counted as coming after.
    sync();
    std::lock_guard lock(mutex_);
    events_.clear();
    buttons_.clear();
    keycodes_.clear();
    keysyms_.clear();
    key_releases_.clear();
}

int Xi2Witness::button_presses(int button) const {
    std::lock_guard lock(mutex_);
    const auto it = buttons_.find(button);
    return it == buttons_.end() ? 0 : it->second;
}

int Xi2Witness::key_presses(int keycode) const {
    std::lock_guard lock(mutex_);
    const auto it = keycodes_.find(keycode);
    return it == keycodes_.end() ? 0 : it->second;
}

int Xi2Witness::key_presses_keysym(unsigned long keysym) const {
    std::lock_guard lock(mutex_);
    const auto it = keysyms_.find(keysym);
    return it == keysyms_.end() ? 0 : it->second;
}

std::map<int, int> Xi2Witness::keys_left_down() const {
    std::lock_guard lock(mutex_);
    std::map<int, int> down;
    for (const auto& [keycode, pressed] : keycodes_) {
        const auto released = key_releases_.find(keycode);
        const int balance = pressed - (released == key_releases_.end() ? 0 : released->second);
        if (balance != 0)
            down[keycode] = balance;
    }
    return down;
}

int Xi2Witness::key_releases_total() const {
    std::lock_guard lock(mutex_);
    int total = 0;
    for (const auto& [keycode, count] : key_releases_)
        total += count;
    return total;
}

std::vector<InputEvent> Xi2Witness::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool Xi2Witness::wait_for(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool Xi2Witness::sync(std::chrono::milliseconds timeout) {
    if (display_ == nullptr) {
        return false;
    }
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++sync_asked_;
    wake();
    return synced_.wait_for(lock, timeout, [&] { return sync_done_ >= ticket; });
}

void Xi2Witness::wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void Xi2Witness::refresh_keymap() {
    level0_.clear();
    if (max_keycode_ < min_keycode_) {
        return;
    }
    int per_keycode = 0;
    KeySym* mapping = XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_),
                                          max_keycode_ - min_keycode_ + 1, &per_keycode);
    if (mapping == nullptr) {
        return;
    }
    for (int i = 0; i <= max_keycode_ - min_keycode_; ++i) {
        level0_.push_back(per_keycode > 0 ? mapping[i * per_keycode] : NoSymbol);
    }
    XFree(mapping);
}

void Xi2Witness::record(InputEvent::Kind kind, int detail) {
    InputEvent event;
    event.kind = kind;
    event.detail = detail;
    event.at = std::chrono::steady_clock::now();
    if (kind == InputEvent::Kind::key && detail >= min_keycode_ &&
        detail - min_keycode_ < static_cast<int>(level0_.size())) {
        event.keysym = level0_[detail - min_keycode_];
    }
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    if (kind == InputEvent::Kind::button) {
        ++buttons_[detail];
    } else {
        ++keycodes_[detail];
        if (event.keysym != NoSymbol) {
            ++keysyms_[event.keysym];
        }
    }
}

void Xi2Witness::run() {
    for (;;) {
        // A sync asked for now covers every event already on its way: XSync's reply comes
        // after them on this connection.
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(mutex_);
            if (sync_asked_ > sync_done_) {
                asked = sync_asked_;
            }
        }
        if (asked != 0) {
            XSync(display_, False);
        }
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == GenericEvent && event.xcookie.extension == xi_opcode_ &&
                XGetEventData(display_, &event.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
                if (event.xcookie.evtype == XI_RawButtonPress) {
                    record(InputEvent::Kind::button, raw->detail);
                } else if (event.xcookie.evtype == XI_RawKeyPress &&
                           (raw->flags & XIKeyRepeat) == 0) {
                    record(InputEvent::Kind::key, raw->detail);
                } else if (event.xcookie.evtype == XI_RawKeyRelease) {
                    std::lock_guard lock(mutex_);
                    ++key_releases_[raw->detail];
                }
                XFreeEventData(display_, &event.xcookie);
            } else if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                refresh_keymap();
            } else if (xkb_event_base_ >= 0 && event.type == xkb_event_base_) {
                // Read at once: a keycode bound for a moment must be resolved while it is.
                refresh_keymap();
            }
        }
        if (asked != 0) {
            {
                std::lock_guard lock(mutex_);
                sync_done_ = std::max(sync_done_, asked);
            }
            synced_.notify_all();
        }
        if (stopping_) {
            return;
        }
        bool sync_pending = false;
        {
            std::lock_guard lock(mutex_);
            sync_pending = sync_asked_ > sync_done_;
        }
        if (sync_pending) {
            continue;
        }
        pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t got = read(wake_fd_, &count, sizeof count);
        }
        if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return;
        }
    }
}

}  // namespace testsupport
