// Synthetic clicks and key presses through the XTest extension.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/input.h"
#include "platform/x11/x11_delivery.h"
#include "platform/x11/x11_display.h"
#include "platform/x11/x11_keymap.h"
#include "platform/x11/x11_keys.h"
#include "platform/x11/x11_listener_progress.h"

namespace platform {
namespace {

using x11::DisplayPtr;
using Clock = std::chrono::steady_clock;

// How long a controller waits for the key listener to handle a key press that came out of the
// server before the controller's own action did (see x11_listener_progress.h).
constexpr std::chrono::milliseconds kListenerCatchUp{250};

// After a wait for delivery: a key press that came first may be the hotkey, so the worker
// goes on only once the listener has had it. A zero timeout only reads what has come.
void catch_up_with_listener(std::optional<Time> key_seen, std::chrono::milliseconds timeout,
                            const std::atomic<bool>& stop) {
    if (key_seen && timeout.count() > 0) {
        x11::listener_progress().await_handled(*key_seen, std::min(timeout, kListenerCatchUp),
                                               stop);
    }
}

// How long a spare keycode keeps a borrowed keysym after its last release. Clients translate
// a key event with the keymap they hold when they get to the event, and many refetch the
// keymap only when they handle the MappingNotify that precedes it; restoring the spare at once
// would let such a client see the empty key. The same character typed again within this time
// reuses the binding, so a fast repetition remaps once, not on every press.
constexpr std::chrono::milliseconds kBindingLinger{500};

// Core protocol keycodes.
constexpr int kMinKeycode = 8;
constexpr int kMaxKeycode = 255;

DisplayPtr open_xtest_display() {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        return nullptr;
    }
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
        return nullptr;
    }
    return display;
}

class X11Mouse final : public MouseController {
public:
    void click(MouseButton button) override {
        // Connects on first use, so the connection belongs to the worker thread that clicks.
        if (!opened_) {
            opened_ = true;
            display_ = open_xtest_display();
            if (display_) {
                watch_.start(display_.get(), x11::DeliveryWatch::Kind::button);
            }
        }
        if (!display_) {
            return;
        }
        Display* display = display_.get();
        // A written-off action's delivery may come long after, once a later wait has ended, and
        // would then pass for this action's: what has come is read first. Right after a read
        // (the wait for the last action's delivery, when the worker goes straight on) that read
        // would find nothing but cost a system call; what might come in between could as well
        // come just after this action is sent, which no read can tell apart.
        if (Clock::now() - last_read_ > kFreshRead) {
            read_events();
        }
        const unsigned int number = button == MouseButton::left ? 1 : 3;
        XTestFakeButtonEvent(display, number, True, CurrentTime);
        XTestFakeButtonEvent(display, number, False, CurrentTime);
        watch_.sent(static_cast<int>(number));
        XFlush(display);
    }

    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) override {
        if (!display_) {
            return true;
        }
        const bool delivered =
            x11::await_reads(ConnectionNumber(display_.get()), timeout, stop, [this] {
                read_events();
                return watch_.done();
            });
        if (!delivered) {
            watch_.forget();
        }
        catch_up_with_listener(watch_.take_key_seen(), timeout, stop);
        return delivered;
    }

private:
    // Besides the watch's raw events, MappingNotify reaches every client unasked: everything
    // is read away so that nothing piles up in the socket.
    void read_events() {
        x11::read_arrived_events(display_.get(), [this](XEvent& event) { watch_.take(event); });
        last_read_ = Clock::now();
    }

    // Far longer than the worker takes from the end of one wait to its next action, even on a
    // cold CPU (under 100 us), and far shorter than any delay.
    static constexpr std::chrono::microseconds kFreshRead{200};

    bool opened_ = false;
    Clock::time_point last_read_;
    DisplayPtr display_;
    x11::DeliveryWatch watch_;
};

// Types a character with the key of the current layout that gives it, holding Shift where the
// character sits on the shifted level. A character on no key (or only behind AltGr) is bound
// for a while to a spare keycode, one the server's keymap leaves empty.
class X11Keyboard final : public KeyboardController {
public:
    X11Keyboard() = default;
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;
    ~X11Keyboard() override;

    void press(char32_t character) override;
    void release(char32_t character) override;
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) override;

private:
    struct Binding {
        KeyCode keycode = 0;
        KeySym sym = NoSymbol;
        int held = 0;
        Clock::time_point idle_since;
    };
    // What one press() did, so that release() undoes exactly that.
    struct Held {
        char32_t character = 0;
        KeyCode keycode = 0;
        KeyCode shift = 0;  // 0: Shift was not pressed
        bool bound = false;
        KeySym sym = NoSymbol;
    };

    bool ensure_open();
    void note_keymap_changes();
    void reload_keymap();
    Binding* binding_for(KeySym sym);
    Binding* bind_spare(KeySym sym);
    void unbind(const Binding& binding);
    void restore_loop();

    // Guards everything below: the restorer thread shares the connection with the caller.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool opened_ = false;
    DisplayPtr display_;
    std::unique_ptr<x11::ServerKeymap> keymap_;
    bool keymap_stale_ = false;
    int xkb_event_base_ = 0;
    KeyCode shift_keycode_ = 0;
    std::vector<Held> held_;
    std::list<Binding> bindings_;
    // The last key lookup and what it depended on: the worker types one character over and
    // over, and a scan of the keymap costs more than the key events themselves.
    struct Lookup {
        KeySym sym = NoSymbol;
        unsigned int locked_mods = 0;
        int group = 0;
        std::optional<x11::KeyChoice> choice;
    };
    std::optional<Lookup> last_lookup_;
    x11::DeliveryWatch watch_;
    std::thread restorer_;
};

X11Keyboard::~X11Keyboard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (restorer_.joinable()) {
        restorer_.join();
    }
    std::lock_guard lock(mutex_);
    if (!display_) {
        return;
    }
    Display* display = display_.get();
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
        XTestFakeKeyEvent(display, it->keycode, False, CurrentTime);
        if (it->shift != 0) {
            XTestFakeKeyEvent(display, it->shift, False, CurrentTime);
        }
    }
    for (const Binding& binding : bindings_) {
        unbind(binding);
    }
    XSync(display, False);
}

bool X11Keyboard::ensure_open() {
    if (opened_) {
        return display_ != nullptr;
    }
    opened_ = true;
    DisplayPtr display = open_xtest_display();
    if (!display) {
        return false;
    }
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    if (!XkbQueryExtension(display.get(), &opcode, &event_base, &error_base, &major, &minor)) {
        return false;
    }
    constexpr unsigned int kMapEvents = XkbMapNotifyMask | XkbNewKeyboardNotifyMask;
    XkbSelectEvents(display.get(), XkbUseCoreKbd, kMapEvents, kMapEvents);
    // The selection must be in force before the keymap is read, or a change in between is lost.
    XSync(display.get(), False);
    auto keymap = std::make_unique<x11::ServerKeymap>();
    if (!keymap->connected() || !keymap->reload()) {
        return false;
    }
    display_ = std::move(display);
    keymap_ = std::move(keymap);
    watch_.start(display_.get(), x11::DeliveryWatch::Kind::key);
    xkb_event_base_ = event_base;
    reload_keymap();
    return true;
}

void X11Keyboard::note_keymap_changes() {
    x11::read_arrived_events(display_.get(), [this](XEvent& event) {
        if (watch_.take(event)) {
            return;
        }
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) {
                keymap_stale_ = true;
            }
        } else if (event.type == xkb_event_base_) {
            const auto* xkb = reinterpret_cast<const XkbEvent*>(&event);
            if (xkb->any.xkb_type == XkbMapNotify || xkb->any.xkb_type == XkbNewKeyboardNotify) {
                keymap_stale_ = true;
            }
        }
    });
}

void X11Keyboard::reload_keymap() {
    if (!keymap_->reload()) {
        return;  // keep the previous keymap; the next press tries again
    }
    keymap_stale_ = false;
    last_lookup_.reset();
    shift_keycode_ = 0;
    for (const xkb_keysym_t sym : {XKB_KEY_Shift_L, XKB_KEY_Shift_R}) {
        const auto keycode = x11::find_level0_key(keymap_->keymap(), sym);
        if (keycode && *keycode >= kMinKeycode && *keycode <= kMaxKeycode) {
            shift_keycode_ = static_cast<KeyCode>(*keycode);
            break;
        }
    }
}

X11Keyboard::Binding* X11Keyboard::binding_for(KeySym sym) {
    for (Binding& binding : bindings_) {
        if (binding.sym == sym) {
            return &binding;
        }
    }
    return nullptr;
}

X11Keyboard::Binding* X11Keyboard::bind_spare(KeySym sym) {
    Display* display = display_.get();
    int min = 0;
    int max = 0;
    XDisplayKeycodes(display, &min, &max);
    min = std::max(min, kMinKeycode);
    max = std::min(max, kMaxKeycode);
    if (max < min) {
        return nullptr;
    }
    int per_keycode = 0;
    KeySym* mapping =
        XGetKeyboardMapping(display, static_cast<KeyCode>(min), max - min + 1, &per_keycode);
    if (mapping == nullptr) {
        return nullptr;
    }
    // From the top down: high keycodes are the least likely to sit on a physical key that a
    // later keymap change might fill.
    KeyCode spare = 0;
    for (int keycode = max; keycode >= min && spare == 0; --keycode) {
        const bool taken = std::any_of(bindings_.begin(), bindings_.end(),
                                       [&](const Binding& b) { return b.keycode == keycode; });
        const KeySym* syms = mapping + static_cast<std::ptrdiff_t>(keycode - min) * per_keycode;
        const bool empty =
            std::all_of(syms, syms + per_keycode, [](KeySym s) { return s == NoSymbol; });
        if (!taken && empty) {
            spare = static_cast<KeyCode>(keycode);
        }
    }
    XFree(mapping);

    Binding* binding = nullptr;
    if (spare != 0) {
        binding = &bindings_.emplace_back();
        binding->keycode = spare;
    } else {
        // Every spare is in use: take over the binding that has been idle longest.
        for (Binding& candidate : bindings_) {
            if (candidate.held == 0 &&
                (binding == nullptr || candidate.idle_since < binding->idle_since)) {
                binding = &candidate;
            }
        }
        if (binding == nullptr) {
            return nullptr;
        }
    }
    binding->sym = sym;
    // The same keysym on both levels: a lone lower-case letter would get its capital on the
    // shifted level, and a lone capital would type as its small letter.
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(display, binding->keycode, 2, syms, 1);
    // The server must hold the new mapping before the key event arrives.
    XSync(display, False);
    if (!restorer_.joinable()) {
        restorer_ = std::thread([this] { restore_loop(); });
    }
    return binding;
}

void X11Keyboard::unbind(const Binding& binding) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_.get(), binding.keycode, 2, none, 1);
}

void X11Keyboard::restore_loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        std::optional<Clock::time_point> next;
        for (const Binding& binding : bindings_) {
            if (binding.held == 0) {
                const auto due = binding.idle_since + kBindingLinger;
                next = next ? std::min(*next, due) : due;
            }
        }
        if (!next) {
            wake_.wait(lock);
            continue;
        }
        wake_.wait_until(lock, *next);
        if (stopping_) {
            break;
        }
        const auto now = Clock::now();
        bool changed = false;
        for (auto it = bindings_.begin(); it != bindings_.end();) {
            if (it->held == 0 && it->idle_since + kBindingLinger <= now) {
                unbind(*it);
                it = bindings_.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        if (changed) {
            XFlush(display_.get());
        }
    }
}

void X11Keyboard::press(char32_t character) {
    const KeySym sym = x11::keysym_for_character(character);
    if (sym == NoSymbol) {
        return;  // nothing can type it
    }
    std::lock_guard lock(mutex_);
    if (!ensure_open()) {
        return;
    }
    Display* display = display_.get();
    note_keymap_changes();
    if (keymap_stale_) {
        reload_keymap();
    }
    // Only the locked modifiers and the layout matter: Caps Lock decides whether a letter needs
    // Shift; a modifier someone holds down right now is theirs to release.
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) {
        return;
    }

    Held held;
    held.character = character;
    held.sym = sym;
    Binding* binding = binding_for(sym);
    if (binding == nullptr) {
        if (!last_lookup_ || last_lookup_->sym != sym ||
            last_lookup_->locked_mods != state.locked_mods || last_lookup_->group != state.group) {
            keymap_->set_state(0, 0, state.locked_mods, state.base_group, state.latched_group,
                               state.locked_group);
            // Spare keycodes we bound must not be picked as ordinary keys: the restorer may
            // empty them at any moment.
            std::vector<xkb_keycode_t> skip;
            for (const Binding& b : bindings_) {
                skip.push_back(b.keycode);
            }
            last_lookup_ = Lookup{sym, state.locked_mods, state.group,
                                  x11::find_key(keymap_->state(), sym, skip)};
        }
        const auto& choice = last_lookup_->choice;
        if (choice && choice->keycode >= kMinKeycode && choice->keycode <= kMaxKeycode &&
            (!choice->shift || shift_keycode_ != 0)) {
            held.keycode = static_cast<KeyCode>(choice->keycode);
            held.shift = choice->shift ? shift_keycode_ : 0;
        } else {
            last_lookup_.reset();
            binding = bind_spare(sym);
            if (binding == nullptr) {
                return;
            }
        }
    }
    if (binding != nullptr) {
        held.keycode = binding->keycode;
        held.bound = true;
        ++binding->held;
    }
    if (held.shift != 0) {
        watch_.own_key(held.shift);
        XTestFakeKeyEvent(display, held.shift, True, CurrentTime);
    }
    watch_.own_key(held.keycode);
    XTestFakeKeyEvent(display, held.keycode, True, CurrentTime);
    XFlush(display);
    held_.push_back(held);
}

void X11Keyboard::release(char32_t character) {
    std::unique_lock lock(mutex_);
    if (!display_) {
        return;
    }
    auto it = std::find_if(held_.rbegin(), held_.rend(),
                           [&](const Held& h) { return h.character == character; });
    if (it == held_.rend()) {
        return;  // never pressed (or skipped): nothing to undo
    }
    const Held held = *it;
    held_.erase(std::next(it).base());
    Display* display = display_.get();
    XTestFakeKeyEvent(display, held.keycode, False, CurrentTime);
    watch_.sent(held.keycode);
    if (held.shift != 0) {
        XTestFakeKeyEvent(display, held.shift, False, CurrentTime);
    }
    XFlush(display);
    if (held.bound) {
        if (Binding* binding = binding_for(held.sym)) {
            if (--binding->held == 0) {
                binding->idle_since = Clock::now();
                lock.unlock();
                wake_.notify_all();
            }
        }
    }
}

bool X11Keyboard::await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop) {
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        if (!display_) {
            return true;
        }
        fd = ConnectionNumber(display_.get());
    }
    // The lock is let go between reads: the restorer shares the connection.
    const bool delivered = x11::await_reads(fd, timeout, stop, [this] {
        std::lock_guard lock(mutex_);
        note_keymap_changes();
        return watch_.done();
    });
    std::optional<Time> key_seen;
    {
        std::lock_guard lock(mutex_);
        if (!delivered) {
            watch_.forget();
        }
        key_seen = watch_.take_key_seen();
    }
    catch_up_with_listener(key_seen, timeout, stop);
    return delivered;
}

}  // namespace

std::unique_ptr<MouseController> make_mouse_controller() {
    return std::make_unique<X11Mouse>();
}

std::unique_ptr<KeyboardController> make_keyboard_controller() {
    return std::make_unique<X11Keyboard>();
}

}  // namespace platform
