#include "platform/wlroots/virtual_input.h"

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "platform/wlroots/keymap_edit.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace platform::wlroots {

using Clock = std::chrono::steady_clock;

// Everything of one connection to the compositor. Only the session's thread touches it.
struct VirtualInput::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    std::uint32_t seat_version = 0;
    zwlr_virtual_pointer_manager_v1* pointer_manager = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboard_manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    wl_keyboard* seat_keyboard = nullptr;  // only while the seat's keymap is read
    bool capabilities_known = false;
    std::uint32_t capabilities = 0;
    bool keymap_known = false;
    std::string base_keymap;
    std::optional<char32_t> character;  // the one on the spare key of the uploaded keymap
    std::uint32_t keycode = 0;          // its xkb keycode
    std::optional<std::uint32_t> down;  // xkb keycode pressed and not released
    std::uint64_t written = 0;          // actions written to the compositor
    // Round trips on their way, each with the count of actions written before it.
    std::vector<std::pair<wl_callback*, std::uint64_t>> syncs;
    std::uint64_t answered = 0;  // the highest such count answered
    std::chrono::milliseconds timeout{};

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        for (auto& sync : syncs)
            wl_callback_destroy(sync.first);
        if (seat_keyboard != nullptr)
            wl_keyboard_destroy(seat_keyboard);
        if (keyboard != nullptr)
            zwp_virtual_keyboard_v1_destroy(keyboard);
        if (pointer != nullptr)
            zwlr_virtual_pointer_v1_destroy(pointer);
        if (keyboard_manager != nullptr)
            zwp_virtual_keyboard_manager_v1_destroy(keyboard_manager);
        if (pointer_manager != nullptr)
            zwlr_virtual_pointer_manager_v1_destroy(pointer_manager);
        if (seat != nullptr)
            wl_seat_destroy(seat);
        if (registry != nullptr)
            wl_registry_destroy(registry);
        if (display != nullptr) {
            wl_display_flush(display);
            wl_display_disconnect(display);
        }
    }
};

namespace {

using Connection = VirtualInput::Connection;

std::uint32_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint32_t>(t.tv_sec * 1000 + t.tv_nsec / 1'000'000);
}

int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Writes out everything libwayland holds. Its buffer is small (4 KiB) and a request marshalled
// into a full one while the socket is full kills the connection ("Resource temporarily
// unavailable"), so every action is flushed whole before the next, waiting for the socket to
// take it rather than letting libwayland try once and give up.
bool flush(Connection& c) {
    const auto deadline = Clock::now() + c.timeout;
    while (wl_display_flush(c.display) < 0) {
        if (errno != EAGAIN)
            return false;
        pollfd fd{wl_display_get_fd(c.display), POLLOUT, 0};
        const int r = poll(&fd, 1, remaining_ms(deadline));
        if (r == 0 || (r < 0 && errno != EINTR) || (fd.revents & (POLLERR | POLLHUP)) != 0)
            return false;
    }
    return true;
}

// Reads and handles what the compositor sent, waiting up to `timeout_ms` (-1: for ever) for
// it or for `wake_fd` to become readable. False once the connection is broken.
bool pump(Connection& c, int timeout_ms, int wake_fd = -1) {
    while (wl_display_prepare_read(c.display) != 0) {
        if (wl_display_dispatch_pending(c.display) < 0)
            return false;
    }
    if (!flush(c)) {
        wl_display_cancel_read(c.display);
        return false;
    }
    pollfd fds[2] = {{wl_display_get_fd(c.display), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int r = poll(fds, wake_fd >= 0 ? 2 : 1, timeout_ms);
    if (r > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(c.display) < 0)
            return false;
    } else {
        wl_display_cancel_read(c.display);
    }
    return wl_display_dispatch_pending(c.display) >= 0 && wl_display_get_error(c.display) == 0;
}

void sync_done(void* data, wl_callback* callback, std::uint32_t) {
    auto& c = *static_cast<Connection*>(data);
    for (auto it = c.syncs.begin(); it != c.syncs.end(); ++it) {
        if (it->first == callback) {
            c.answered = std::max(c.answered, it->second);
            c.syncs.erase(it);
            break;
        }
    }
    wl_callback_destroy(callback);
}
const wl_callback_listener kSyncListener = {sync_done};

// Asks for a round trip that answers for every action written so far.
void send_sync(Connection& c) {
    wl_callback* callback = wl_display_sync(c.display);
    wl_callback_add_listener(callback, &kSyncListener, &c);
    c.syncs.emplace_back(callback, c.written);
}

// Waits until the compositor has answered for every action written so far.
bool roundtrip(Connection& c) {
    send_sync(c);
    const std::uint64_t target = c.written;
    const auto deadline = Clock::now() + c.timeout;
    while (c.answered < target || !c.syncs.empty()) {
        if (Clock::now() >= deadline || !pump(c, remaining_ms(deadline)))
            return false;
    }
    return true;
}

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
    auto& c = *static_cast<Connection*>(data);
    const std::string_view which = interface;
    if (which == wl_seat_interface.name && c.seat == nullptr) {
        // The first seat is the one that has the user's pointer; version 5 has every event
        // that matters here.
        c.seat_version = std::min<std::uint32_t>(version, 5);
        c.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, c.seat_version));
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name &&
               c.pointer_manager == nullptr) {
        c.pointer_manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (which == zwp_virtual_keyboard_manager_v1_interface.name &&
               c.keyboard_manager == nullptr) {
        c.keyboard_manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {on_global, on_global_remove};

void on_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    auto& c = *static_cast<Connection*>(data);
    c.capabilities = capabilities;
    c.capabilities_known = true;
}
void on_seat_name(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {on_capabilities, on_seat_name};

void on_keymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd,
               std::uint32_t size) {
    auto& c = *static_cast<Connection*>(data);
    c.keymap_known = true;
    if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0 && size < (1U << 24)) {
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            const char* text = static_cast<const char*>(map);
            c.base_keymap.assign(text, strnlen(text, size));
            munmap(map, size);
        }
    }
    ::close(fd);
}
void on_enter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void on_leave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t) {}
void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {on_keymap, on_enter,     on_leave,
                                                on_key,    on_modifiers, on_repeat_info};

// Hands `text` to the virtual keyboard as its keymap, with no modifier in effect.
bool upload_keymap(Connection& c, const std::string& text) {
    const int fd = memfd_create("velmora-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return false;
    const std::size_t size = text.size() + 1;  // the terminating NUL counts
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(fd, text.c_str() + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // libwayland sends a duplicate of the descriptor.
    zwp_virtual_keyboard_v1_keymap(c.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   static_cast<std::uint32_t>(size));
    ::close(fd);
    zwp_virtual_keyboard_v1_modifiers(c.keyboard, 0, 0, 0, 0);
    return true;
}

// Connects and reads the globals; null without a compositor or without both protocols.
std::unique_ptr<Connection> connect_to(const std::string& name, std::chrono::milliseconds timeout) {
    auto c = std::make_unique<Connection>();
    c->timeout = timeout;
    c->display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (c->display == nullptr)
        return nullptr;
    c->registry = wl_display_get_registry(c->display);
    wl_registry_add_listener(c->registry, &kRegistryListener, c.get());
    if (!roundtrip(*c) || c->seat == nullptr || c->pointer_manager == nullptr ||
        c->keyboard_manager == nullptr)
        return nullptr;
    return c;
}

// Makes the virtual pointer and keyboard on the first seat. The keyboard's keymap is the
// seat's own, read before the new keyboard can become the seat's (xkbcommon's default when
// the seat has no keyboard yet).
bool make_devices(Connection& c) {
    wl_seat_add_listener(c.seat, &kSeatListener, &c);
    if (!roundtrip(c) || !c.capabilities_known)
        return false;
    if ((c.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
        c.seat_keyboard = wl_seat_get_keyboard(c.seat);
        wl_keyboard_add_listener(c.seat_keyboard, &kKeyboardListener, &c);
        if (!roundtrip(c))
            return false;
        if (c.seat_version >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(c.seat_keyboard);
        else
            wl_keyboard_destroy(c.seat_keyboard);
        c.seat_keyboard = nullptr;
    }
    if (c.base_keymap.empty())
        c.base_keymap = default_keymap();
    c.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(c.pointer_manager, c.seat);
    // A first harmless event, so that the seat announces the pointer to its clients now.
    zwlr_virtual_pointer_v1_frame(c.pointer);
    c.keyboard =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(c.keyboard_manager, c.seat);
    if (c.base_keymap.empty() || !upload_keymap(c, c.base_keymap))
        return false;
    return roundtrip(c);
}

void click_button(Connection& c, std::uint32_t button) {
    const std::uint32_t time = now_ms();
    zwlr_virtual_pointer_v1_button(c.pointer, time, button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(c.pointer);
    zwlr_virtual_pointer_v1_button(c.pointer, time, button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(c.pointer);
}

// Puts `character` on the spare key, if it is not there yet. The new keymap is in effect for
// the compositor once the round trip is back; a key sent before that could be decoded with the
// old one.
bool select_character(Connection& c, char32_t character) {
    if (c.character == character)
        return true;
    const auto keymap = keymap_with_character(c.base_keymap, character);
    if (!keymap)
        return false;
    if (!upload_keymap(c, keymap->text) || !flush(c) || !roundtrip(c)) {
        c.character.reset();
        return false;
    }
    c.character = character;
    c.keycode = keymap->keycode;
    return true;
}

void key(Connection& c, std::uint32_t keycode, bool pressed) {
    zwp_virtual_keyboard_v1_key(
        c.keyboard, now_ms(), keycode - 8,
        pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    if (pressed)
        c.down = keycode;
    else
        c.down.reset();
}

}  // namespace

bool offers_virtual_input(const std::string& display) {
    return connect_to(display, std::chrono::milliseconds(2000)) != nullptr;
}

VirtualInput::VirtualInput(VirtualInputOptions options)
    : options_(std::move(options)), wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

VirtualInput::~VirtualInput() {
    close();
    if (wake_fd_ >= 0)
        ::close(wake_fd_);
}

InputState VirtualInput::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void VirtualInput::set_state_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void VirtualInput::open() {
    std::unique_lock lock(mutex_);
    if (closed_ || (opened_ && state_ != InputState::unavailable))
        return;
    state_ = InputState::connecting;
    cause_ = InputCause::none;
    const Handler handler = handler_;
    const bool first = !std::exchange(opened_, true);
    lock.unlock();
    // Told before the thread is asked to connect: a connection that fails at once reports
    // `unavailable` from the thread, and that must be the last word the handler hears.
    if (handler)
        handler(InputState::connecting, InputCause::none);
    lock.lock();
    if (closed_)
        return;
    connect_ = true;
    lock.unlock();
    if (first)
        thread_ = std::thread([this] { run(); });
    wake();
}

void VirtualInput::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
        handler_ = nullptr;
    }
    changed_.notify_all();
    wake();
    if (thread_.joinable())
        thread_.join();
}

void VirtualInput::wake() const {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) {
        // A counter already set wakes the thread as well: a failed write changes nothing.
        [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
    }
}

void VirtualInput::set_state(InputState state, InputCause cause) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || (state_ == state && cause_ == cause))
            return;
        state_ = state;
        cause_ = cause;
        if (state != InputState::ready) {
            // Nothing will answer for what was handed over; neither is it queued any longer.
            outbox_.clear();
            held_.reset();
            confirmed_ = handed_;
        }
        handler = handler_;
    }
    changed_.notify_all();
    if (handler)
        handler(state, cause);
}

void VirtualInput::hand_over(Action action) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        return closed_ || state_ == InputState::unavailable ||
               (state_ == InputState::ready &&
                outbox_.size() < static_cast<std::size_t>(std::max(options_.queue, 1)));
    });
    if (closed_ || state_ != InputState::ready)
        return;
    if (action.kind == Kind::press) {
        if (held_)
            return;  // one key at a time; its release comes first
        held_ = action.character;
    } else if (action.kind == Kind::release) {
        if (held_ != action.character)
            return;
        held_.reset();
    }
    outbox_.push_back(action);
    ++handed_;
    lock.unlock();
    wake();
}

void VirtualInput::click(MouseButton button) {
    hand_over({button == MouseButton::left ? Kind::left : Kind::right, 0});
}

void VirtualInput::press(char32_t character) {
    hand_over({Kind::press, character});
}

void VirtualInput::release(char32_t character) {
    hand_over({Kind::release, character});
}

bool VirtualInput::await_delivery(std::chrono::milliseconds timeout,
                                  const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = handed_;
    const auto deadline = Clock::now() + timeout;
    // Woken by every answer; `stop` is read at least every few milliseconds.
    while (std::max(confirmed_, written_off_) < target) {
        if (stop || closed_ || Clock::now() >= deadline) {
            if (!stop && !closed_)
                written_off_ = std::max(written_off_, target);
            return false;
        }
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void VirtualInput::run() {
    std::unique_ptr<Connection> c;
    // While the new devices settle: when the session becomes ready.
    bool settling = false;
    Clock::time_point ready_at{};
    std::uint64_t published = 0;  // the answered count that confirmed_ has
    const auto publish = [&] {
        if (!c || c->answered == published)
            return;
        published = c->answered;
        {
            std::lock_guard lock(mutex_);
            confirmed_ = std::max(confirmed_, published);
        }
        changed_.notify_all();
    };
    const auto lost = [&] {
        c.reset();
        settling = false;
        set_state(InputState::unavailable, InputCause::compositor_lost);
    };
    for (;;) {
        bool reconnect = false;
        std::deque<Action> actions;
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                break;
            reconnect = std::exchange(connect_, false);
            actions.swap(outbox_);
        }
        changed_.notify_all();  // room in the queue
        if (reconnect) {
            c = connect_to(options_.display, options_.timeout);
            if (c && make_devices(*c)) {
                // Counted on from where the last connection left off.
                std::lock_guard lock(mutex_);
                c->written = c->answered = published = handed_;
                ready_at = Clock::now() + options_.settle;
                settling = true;
            } else {
                lost();
            }
        }
        if (c && !actions.empty()) {
            bool ok = true;
            for (const Action& action : actions) {
                switch (action.kind) {
                    case Kind::left:
                        click_button(*c, BTN_LEFT);
                        break;
                    case Kind::right:
                        click_button(*c, BTN_RIGHT);
                        break;
                    case Kind::press:
                        // A character that no keymap can carry is skipped.
                        if (select_character(*c, action.character))
                            key(*c, c->keycode, true);
                        break;
                    case Kind::release:
                        if (c->down && c->character == action.character)
                            key(*c, *c->down, false);
                        break;
                }
                ++c->written;
                ok = flush(*c);
                if (!ok)
                    break;
            }
            if (ok) {
                send_sync(*c);
                ok = flush(*c);
            }
            if (!ok)
                lost();
        }
        if (settling && Clock::now() >= ready_at) {
            settling = false;
            set_state(InputState::ready);
        }
        const int timeout = settling ? std::max(remaining_ms(ready_at), 1) : -1;
        publish();
        if (c) {
            if (!pump(*c, timeout, wake_fd_))
                lost();
            publish();
        } else {
            pollfd fd{wake_fd_, POLLIN, 0};
            poll(&fd, 1, timeout);
        }
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
    }
    // Nothing stays held down behind the program.
    if (c) {
        if (c->down)
            key(*c, *c->down, false);
        if (flush(*c))
            roundtrip(*c);
    }
}

namespace {

class Mouse final : public MouseController {
public:
    explicit Mouse(std::shared_ptr<VirtualInput> session) : session_(std::move(session)) {}
    void click(MouseButton button) override { session_->click(button); }
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) override {
        return session_->await_delivery(timeout, stop);
    }

private:
    std::shared_ptr<VirtualInput> session_;
};

class Keyboard final : public KeyboardController {
public:
    explicit Keyboard(std::shared_ptr<VirtualInput> session) : session_(std::move(session)) {}
    void press(char32_t character) override { session_->press(character); }
    void release(char32_t character) override { session_->release(character); }
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) override {
        return session_->await_delivery(timeout, stop);
    }

private:
    std::shared_ptr<VirtualInput> session_;
};

}  // namespace

std::unique_ptr<MouseController> make_mouse(std::shared_ptr<VirtualInput> session) {
    return std::make_unique<Mouse>(std::move(session));
}

std::unique_ptr<KeyboardController> make_keyboard(std::shared_ptr<VirtualInput> session) {
    return std::make_unique<Keyboard>(std::move(session));
}

}  // namespace platform::wlroots
