#include "platform/portal/remote_desktop.h"

#include <systemd/sd-bus.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/portal/portal_call.h"
#include "platform/portal/restore_token.h"
#include "platform/x11/x11_keys.h"

namespace platform::portal {
namespace {

constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr std::uint32_t kKeyboard = 1;
constexpr std::uint32_t kPointer = 2;
// SelectDevices' persist_mode: kept until the user revokes it. The portal then hands out a
// restore token with Start's results, and a later session that presents it starts without a
// dialog. A portal that keeps no grants (Debian 12's 1.16 with either desktop) ignores it and
// returns none.
constexpr std::uint32_t kPersistUntilRevoked = 2;
// evdev's BTN_LEFT and BTN_RIGHT.
constexpr std::int32_t kButtonLeft = 0x110;
constexpr std::int32_t kButtonRight = 0x111;

class PortalMouse final : public MouseController {
public:
    explicit PortalMouse(std::shared_ptr<RemoteDesktop> session) : session_(std::move(session)) {}
    void click(MouseButton button) override { session_->click(button); }

private:
    std::shared_ptr<RemoteDesktop> session_;
};

class PortalKeyboard final : public KeyboardController {
public:
    explicit PortalKeyboard(std::shared_ptr<RemoteDesktop> session)
        : session_(std::move(session)) {}
    void press(char32_t character) override { session_->press(character); }
    void release(char32_t character) override { session_->release(character); }

private:
    std::shared_ptr<RemoteDesktop> session_;
};

}  // namespace

std::unique_ptr<MouseController> make_mouse(std::shared_ptr<RemoteDesktop> session) {
    return std::make_unique<PortalMouse>(std::move(session));
}

std::unique_ptr<KeyboardController> make_keyboard(std::shared_ptr<RemoteDesktop> session) {
    return std::make_unique<PortalKeyboard>(std::move(session));
}

RemoteDesktop::RemoteDesktop(RemoteDesktopOptions options)
    : options_(std::move(options)), registration_(options_.app_id), bus_(options_.bus_address) {}

RemoteDesktop::~RemoteDesktop() {
    close();
}

InputState RemoteDesktop::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

InputCause RemoteDesktop::cause() const {
    std::lock_guard lock(mutex_);
    return cause_;
}

void RemoteDesktop::set_state_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void RemoteDesktop::open() {
    unsigned generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || (opened_ && state_ != InputState::unavailable))
            return;
        opened_ = true;
        state_ = InputState::connecting;
        cause_ = InputCause::none;
        queued_ = 0;
        held_.clear();
        generation = ++generation_;
    }
    changed_.notify_all();
    bus_.post([this, generation](sd_bus* bus) { begin(bus, generation); });
}

void RemoteDesktop::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closed_ = true;
    }
    changed_.notify_all();
    bus_.post([this](sd_bus* bus) {
        // What was handed over and not sent yet is dropped; what went down comes up, newest
        // first, as a person would let go.
        outbox_.clear();
        if (!session_path_.empty()) {
            const auto down = down_;
            for (auto it = down.rbegin(); it != down.rend(); ++it)
                notify(bus, *it, false, 0, false);
        }
        end_session(bus);
        sd_bus_slot_unref(std::exchange(owner_watch_, nullptr));
    });
    bus_.stop();
}

bool RemoteDesktop::current(unsigned generation) const {
    std::lock_guard lock(mutex_);
    return !closed_ && generation == generation_;
}

void RemoteDesktop::set_state(unsigned generation, InputState state, InputCause cause) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (closed_ || generation != generation_ || state_ == state)
            return;
        state_ = state;
        cause_ = state == InputState::unavailable ? cause : InputCause::none;
        cause = cause_;
        if (state != InputState::ready) {
            // The compositor drops its virtual devices with the session: nothing stays held.
            queued_ = 0;
            held_.clear();
        }
        handler = handler_;
    }
    changed_.notify_all();
    // Only the bus thread calls this, and close() joins it: no handler runs after close().
    if (handler)
        handler(state, cause);
}

void RemoteDesktop::click(MouseButton button) {
    const Held what{Device::pointer, button == MouseButton::left ? kButtonLeft : kButtonRight};
    if (send(what, true))
        send(what, false);
}

void RemoteDesktop::press(char32_t character) {
    const auto sym = x11::keysym_for_character(character);
    if (sym != XKB_KEY_NoSymbol)
        send({Device::keyboard, static_cast<std::int32_t>(sym)}, true);
}

void RemoteDesktop::release(char32_t character) {
    const auto sym = x11::keysym_for_character(character);
    if (sym != XKB_KEY_NoSymbol)
        send({Device::keyboard, static_cast<std::int32_t>(sym)}, false);
}

bool RemoteDesktop::send(Held what, bool pressed) {
    unsigned generation = 0;
    {
        std::unique_lock lock(mutex_);
        // A release must go out even when the queue is full, or the key would stay held; it
        // still waits for room, which the answers to earlier events make.
        changed_.wait(lock, [&] {
            return closed_ || (opened_ && state_ != InputState::connecting &&
                               (state_ != InputState::ready || queued_ < options_.queue));
        });
        if (closed_ || state_ != InputState::ready)
            return false;
        if (pressed) {
            held_.push_back(what);
        } else {
            const auto it = std::find(held_.rbegin(), held_.rend(), what);
            if (it == held_.rend())
                return false;
            held_.erase(std::next(it).base());
        }
        ++queued_;
        generation = generation_;
    }
    // Handed over even when close() came in the meantime: it drops what is left unsent, then
    // releases what went down.
    bus_.post([this, what, pressed, generation](sd_bus* bus) {
        outbox_.push_back({what, pressed, generation});
        pump(bus);
    });
    return true;
}

// Sends the next event unless one is still at the portal. Events of an earlier session are
// dropped: their count went with it.
void RemoteDesktop::pump(sd_bus* bus) {
    while (awaiting_ == 0 && !outbox_.empty()) {
        const Event event = outbox_.front();
        outbox_.pop_front();
        if (!session_path_.empty() && current(event.generation))
            notify(bus, event.what, event.pressed, event.generation, true);
    }
}

void RemoteDesktop::notify(sd_bus* bus, Held what, bool pressed, unsigned generation,
                           bool counted) {
    if (pressed) {
        down_.push_back(what);
    } else if (const auto it = std::find(down_.rbegin(), down_.rend(), what); it != down_.rend()) {
        down_.erase(std::next(it).base());
    }
    const bool pointer = what.device == Device::pointer;
    const std::string session = session_path_;
    const auto append = [&](sd_bus_message* message, const std::string&) {
        return sd_bus_message_append(message, "oa{sv}iu", session.c_str(), 0, what.code,
                                     pressed ? 1u : 0u);
    };
    ReplyHandler on_reply;
    std::uint64_t number = 0;
    if (counted) {
        number = ++calls_sent_;
        awaiting_ = number;
        on_reply = [this, bus, generation, number](sd_bus_message*, const sd_bus_error* error) {
            // An answer that comes after its session was given up no longer holds the queue.
            if (awaiting_ != number)
                return;
            awaiting_ = 0;
            if (error != nullptr) {
                fail(bus, generation, InputCause::portal_gone);
                return;
            }
            {
                std::lock_guard lock(mutex_);
                if (generation != generation_ || queued_ == 0)
                    return;
                --queued_;
            }
            changed_.notify_all();
            pump(bus);
        };
    }
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(options_.call_timeout).count();
    const int r = call(bus, kPortalPath, kRemoteDesktop,
                       pointer ? "NotifyPointerButton" : "NotifyKeyboardKeysym", append,
                       std::move(on_reply), static_cast<std::uint64_t>(timeout));
    if (r < 0 && counted) {
        awaiting_ = 0;
        fail(bus, generation, InputCause::portal_gone);
    }
}

void RemoteDesktop::fail(sd_bus* bus, unsigned generation, InputCause cause) {
    if (!current(generation))
        return;
    end_session(bus);
    set_state(generation, InputState::unavailable, cause);
}

void RemoteDesktop::end_session(sd_bus* bus) {
    sd_bus_slot_unref(std::exchange(closed_watch_, nullptr));
    if (!session_path_.empty() && bus != nullptr) {
        call(bus, session_path_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, {});
        sd_bus_flush(bus);
    }
    session_path_.clear();
}

void RemoteDesktop::begin(sd_bus* bus, unsigned generation) {
    end_session(bus);
    // Nothing of an earlier session is sent, nor waited for, nor held: the compositor dropped
    // its devices with it.
    outbox_.clear();
    awaiting_ = 0;
    down_.clear();
    if (bus == nullptr) {
        fail(bus, generation, InputCause::no_portal);
        return;
    }
    bus_.set_disconnect_handler([this] {
        // The slots went with the connection; the session belonged to it too.
        sd_bus_slot_unref(std::exchange(owner_watch_, nullptr));
        sd_bus_slot_unref(std::exchange(closed_watch_, nullptr));
        session_path_.clear();
        outbox_.clear();
        awaiting_ = 0;
        down_.clear();
        registration_.reset();
        unsigned generation = 0;
        {
            std::lock_guard lock(mutex_);
            generation = generation_;
        }
        set_state(generation, InputState::unavailable, InputCause::portal_gone);
    });
    if (owner_watch_ == nullptr) {
        // A portal that exits (or crashes) takes every session with it, without a word.
        owner_watch_ = watch_rule(
            bus,
            "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
            "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
            "arg0='org.freedesktop.portal.Desktop'",
            [this, bus](sd_bus_message* message) {
                const char* name = nullptr;
                const char* old_owner = nullptr;
                const char* new_owner = nullptr;
                if (sd_bus_message_read(message, "sss", &name, &old_owner, &new_owner) < 0 ||
                    new_owner == nullptr || *new_owner != '\0')
                    return;
                // The next portal knows nothing of this connection's app id.
                registration_.reset();
                unsigned generation = 0;
                {
                    std::lock_guard lock(mutex_);
                    generation = generation_;
                }
                fail(bus, generation, InputCause::portal_gone);
            });
    }
    registration_.then(bus, [this, bus, generation] { create_session(bus, generation); });
}

void RemoteDesktop::create_session(sd_bus* bus, unsigned generation) {
    if (!current(generation))
        return;
    const int r = request(
        bus, kRemoteDesktop, "CreateSession",
        [](sd_bus_message* message, const std::string& token) {
            return sd_bus_message_append(message, "a{sv}", 2, "handle_token", "s", token.c_str(),
                                         "session_handle_token", "s", token.c_str());
        },
        [this, bus, generation](int code, sd_bus_message* results) {
            if (!current(generation))
                return;
            // -1: the call itself failed: no portal answers on this bus, or none with
            // RemoteDesktop (GNOME's and KDE's backends offer it; others do not).
            const auto handle = code == 0 ? find_string(results, "session_handle") : std::nullopt;
            if (!handle) {
                fail(bus, generation,
                     code == -1 ? InputCause::no_portal : InputCause::portal_failed);
                return;
            }
            session_path_ = *handle;
            closed_watch_ =
                watch(bus, nullptr, session_path_.c_str(), "org.freedesktop.portal.Session",
                      "Closed", [this, bus, generation](sd_bus_message*) {
                          // Gone already: nothing to close.
                          sd_bus_slot_unref(std::exchange(closed_watch_, nullptr));
                          session_path_.clear();
                          fail(bus, generation, InputCause::portal_gone);
                      });
            select_devices(bus, generation);
        });
    if (r < 0)
        fail(bus, generation, InputCause::no_portal);
}

void RemoteDesktop::select_devices(sd_bus* bus, unsigned generation) {
    const std::string session = session_path_;
    const std::optional<std::string> restore =
        options_.token_file.empty() ? std::nullopt : load_token(options_.token_file);
    const int r = request(
        bus, kRemoteDesktop, "SelectDevices",
        [&](sd_bus_message* message, const std::string& token) {
            int r = sd_bus_message_append(message, "o", session.c_str());
            if (r >= 0)
                r = sd_bus_message_open_container(message, 'a', "{sv}");
            if (r >= 0)
                r = sd_bus_message_append(message, "{sv}{sv}", "handle_token", "s", token.c_str(),
                                          "types", "u", kKeyboard | kPointer);
            if (r >= 0 && !options_.token_file.empty())
                r = sd_bus_message_append(message, "{sv}", "persist_mode", "u",
                                          kPersistUntilRevoked);
            if (r >= 0 && restore)
                r = sd_bus_message_append(message, "{sv}", "restore_token", "s", restore->c_str());
            if (r >= 0)
                r = sd_bus_message_close_container(message);
            return r;
        },
        [this, bus, generation](int code, sd_bus_message*) {
            if (!current(generation))
                return;
            if (code != 0) {
                fail(bus, generation, code == 1 ? InputCause::refused : InputCause::portal_failed);
                return;
            }
            start(bus, generation);
        });
    if (r < 0)
        fail(bus, generation, InputCause::portal_gone);
}

// Start's answer decides what the file holds: the token it returned, replacing the one
// presented (portals make each one single-use), or nothing when it returned none (the user left
// "remember" unticked, or the portal keeps no grants) or the user refused, which also means the
// desktop no longer honoured the one presented, since it asked. A failure of another kind says
// nothing about the token, which stays.
void RemoteDesktop::keep_token(sd_bus_message* results) {
    if (options_.token_file.empty())
        return;
    const auto token = results != nullptr ? find_string(results, "restore_token") : std::nullopt;
    if (!token || !save_token(options_.token_file, *token))
        forget_token(options_.token_file);
}

void RemoteDesktop::start(sd_bus* bus, unsigned generation) {
    const std::string session = session_path_;
    const int r = request(
        bus, kRemoteDesktop, "Start",
        [&session](sd_bus_message* message, const std::string& token) {
            return sd_bus_message_append(message, "osa{sv}", session.c_str(), "", 1, "handle_token",
                                         "s", token.c_str());
        },
        [this, bus, generation](int code, sd_bus_message* results) {
            if (!current(generation))
                return;
            if (code == 0 || code == 1)
                keep_token(code == 0 ? results : nullptr);
            if (code != 0) {
                fail(bus, generation, code == 1 ? InputCause::refused : InputCause::portal_failed);
                return;
            }
            // A session without both devices (the user took one away in the dialog) cannot do
            // what the widget offers. The results were read through once: read them again.
            sd_bus_message_rewind(results, 1);
            sd_bus_message_skip(results, "u");
            const auto devices = find_uint32(results, "devices");
            if (devices && (*devices & (kKeyboard | kPointer)) != (kKeyboard | kPointer)) {
                fail(bus, generation, InputCause::refused);
                return;
            }
            warm_up(bus, generation, 0);
        });
    if (r < 0)
        fail(bus, generation, InputCause::portal_gone);
}

// Steps: 0 Shift down, 1 Shift up, 2 a pointer motion of nothing, 3 the pause. Each goes out
// after the answer to the one before: a Shift release sent on the heels of its press can be
// lost, and a Shift left held turns every later F6 into Shift+F6, which the desktop's shortcut
// does not match. The pointer is a device of its own, which the compositor may make with its
// first event; the motion makes it and moves nothing.
void RemoteDesktop::warm_up(sd_bus* bus, unsigned generation, int step) {
    if (!current(generation) || session_path_.empty())
        return;
    if (step == 3) {
        bus_.post_after(options_.settle, [this, generation](sd_bus*) {
            if (!session_path_.empty())
                set_state(generation, InputState::ready);
        });
        return;
    }
    const std::string session = session_path_;
    const auto append = [&](sd_bus_message* message, const std::string&) {
        if (step == 2)
            return sd_bus_message_append(message, "oa{sv}dd", session.c_str(), 0, 0.0, 0.0);
        return sd_bus_message_append(message, "oa{sv}iu", session.c_str(), 0,
                                     static_cast<std::int32_t>(XKB_KEY_Shift_L),
                                     step == 0 ? 1u : 0u);
    };
    const auto timeout =
        std::chrono::duration_cast<std::chrono::microseconds>(options_.call_timeout).count();
    const int r = call(
        bus, kPortalPath, kRemoteDesktop,
        step == 2 ? "NotifyPointerMotion" : "NotifyKeyboardKeysym", append,
        [this, bus, generation, step](sd_bus_message*, const sd_bus_error* error) {
            if (error != nullptr) {
                fail(bus, generation, InputCause::portal_gone);
                return;
            }
            warm_up(bus, generation, step + 1);
        },
        static_cast<std::uint64_t>(timeout));
    if (r < 0)
        fail(bus, generation, InputCause::portal_gone);
}

}  // namespace platform::portal
