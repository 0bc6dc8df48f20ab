#pragma once
// Calls to xdg-desktop-portal over sd-bus: plain method calls with a reply callback, requests
// that answer through a Request object's Response signal, and signal matches, each with the
// C++ callback's lifetime tied to its sd-bus slot. Bus-thread only (see bus_thread.h).

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::portal {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// Appends a method's arguments; `token` is the handle_token that the request's options must
// carry (unused for plain calls). Returns an sd-bus result (< 0 on failure).
using Appender = std::function<int(sd_bus_message* message, const std::string& token)>;
// The method's reply, or null with `error` set when the call failed or timed out.
using ReplyHandler = std::function<void(sd_bus_message* reply, const sd_bus_error* error)>;
// The portal's Response: 0 success, 1 cancelled by the user, 2 ended otherwise; -1 when the
// method call itself failed (no such portal or interface, a bad argument). `results` is
// positioned at the a{sv} of results, null for -1.
using ResponseHandler = std::function<void(int code, sd_bus_message* results)>;

// Calls `interface`.`member` on the portal; `timeout_usec` 0 means sd-bus's default.
int call(sd_bus* bus, const char* path, const char* interface, const char* member,
         const Appender& append, ReplyHandler on_reply, std::uint64_t timeout_usec = 0);

// Calls a request method: the answer comes as the Response signal of the Request object that
// `token` names, which is watched before the call goes out so that no answer is missed.
// `on_response` runs at most once.
int request(sd_bus* bus, const char* interface, const char* member, const Appender& append,
            ResponseHandler on_response);

// Calls `handler` for every `member` signal of `interface` from the portal at `path` (null for
// any path) until the returned slot is released with sd_bus_slot_unref. Null on failure.
sd_bus_slot* watch(sd_bus* bus, const char* sender, const char* path, const char* interface,
                   const char* member, std::function<void(sd_bus_message*)> handler);
// The same for a full match rule.
sd_bus_slot* watch_rule(sd_bus* bus, const std::string& rule,
                        std::function<void(sd_bus_message*)> handler);

// Looks up `key` in the a{sv} that `message` is positioned at and reads its value, a string or
// an object path (portals differ on session handles); the whole array is read either way.
std::optional<std::string> find_string(sd_bus_message* message, const char* key);
std::optional<std::uint32_t> find_uint32(sd_bus_message* message, const char* key);
// The general form: for the first entry named `key`, calls `read` with the message inside the
// variant and the variant's signature; true when `read` returned true.
bool find_entry(sd_bus_message* message, const char* key,
                const std::function<bool(const char* contents)>& read);

// The portal's handle_token: unique within this process.
std::string next_token();

// The program's app id on one connection (bus thread only). xdg-desktop-portal 1.19 and later
// offer org.freedesktop.host.portal.Registry to programs outside a sandbox: without it the
// portal sees an empty app id, so its dialogs name no program and GNOME's shortcut provider
// drops the bind. The portal fixes a connection's app id at its first call, so Register has to
// come, and be answered, before any other portal call. Its failure is carried on past: an older
// portal has no such interface, and a program whose desktop file is not installed gets "App
// info not found"; either way the portal is used without an id.
class AppRegistration {
public:
    // Empty: nothing is registered.
    explicit AppRegistration(std::string app_id) : app_id_(std::move(app_id)) {}
    // Runs `next` once the connection is registered: at once when it is (or there is no id);
    // calls asked for while Register is on its way wait for its answer, in order.
    void then(sd_bus* bus, std::function<void()> next);
    // A new connection, or a new portal behind it, which knows no id yet: the next call
    // registers again. Calls still waiting are dropped; the answer to the old Register is
    // ignored.
    void reset();

private:
    enum class Step { none, asked, done };
    const std::string app_id_;
    Step step_ = Step::none;
    unsigned epoch_ = 0;
    std::vector<std::function<void()>> waiting_;
};

}  // namespace platform::portal
