#include "platform/portal/portal_call.h"

#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>

namespace platform::portal {
namespace {

// sd-bus userdata that the slot owns: freed by the slot's destroy callback, whether the
// callback ran or the connection went first.
template <typename T>
void destroy_box(void* userdata) {
    delete static_cast<T*>(userdata);
}

template <typename T>
int attach(sd_bus_slot* slot, T* box) {
    sd_bus_slot_set_userdata(slot, box);
    return sd_bus_slot_set_destroy_callback(slot, destroy_box<T>);
}

int on_call_reply(sd_bus_message* reply, void* userdata, sd_bus_error* /*unused*/) {
    auto* handler = static_cast<ReplyHandler*>(userdata);
    if (!*handler)
        return 0;
    const sd_bus_error* error = sd_bus_message_get_error(reply);
    if (error != nullptr) {
        (*handler)(nullptr, error);
    } else {
        (*handler)(reply, nullptr);
    }
    return 0;
}

int on_signal(sd_bus_message* message, void* userdata, sd_bus_error* /*unused*/) {
    (*static_cast<std::function<void(sd_bus_message*)>*>(userdata))(message);
    return 0;
}

// What a request and its Response watch share: the handler, run once.
struct Pending {
    ResponseHandler handler;
    sd_bus_slot* response_watch = nullptr;
    bool done = false;

    void finish(int code, sd_bus_message* results) {
        if (done)
            return;
        done = true;
        sd_bus_slot* watch_slot = std::exchange(response_watch, nullptr);
        handler(code, results);
        remove_floating(watch_slot);
    }

    // The watch is floating, so that a request never answered goes with the connection; to
    // drop it sooner, take the bus's reference over and release it. Safe inside the watch's
    // own callback (sd-bus holds the slot while it runs), and this frame is kept alive by the
    // caller's copy of the shared_ptr.
    static void remove_floating(sd_bus_slot* slot) {
        if (slot == nullptr)
            return;
        sd_bus_slot_ref(slot);
        sd_bus_slot_set_floating(slot, 0);
        sd_bus_slot_unref(slot);
    }
};

std::string request_path(sd_bus* bus, const std::string& token) {
    const char* unique = nullptr;
    if (sd_bus_get_unique_name(bus, &unique) < 0 || unique == nullptr)
        return {};
    std::string sender = unique[0] == ':' ? unique + 1 : unique;
    for (char& c : sender) {
        if (c == '.')
            c = '_';
    }
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
}

}  // namespace

std::string next_token() {
    static std::atomic<unsigned> counter{0};
    return "velmora" + std::to_string(++counter);
}

void AppRegistration::then(sd_bus* bus, std::function<void()> next) {
    if (app_id_.empty() || step_ == Step::done) {
        next();
        return;
    }
    waiting_.push_back(std::move(next));
    if (step_ == Step::asked)
        return;
    step_ = Step::asked;
    const unsigned epoch = ++epoch_;
    const auto finish = [this, epoch] {
        if (epoch != epoch_)
            return;
        step_ = Step::done;
        auto waiting = std::exchange(waiting_, {});
        for (auto& task : waiting)
            task();
    };
    const int r = call(
        bus, kPortalPath, "org.freedesktop.host.portal.Registry", "Register",
        [this](sd_bus_message* message, const std::string&) {
            return sd_bus_message_append(message, "sa{sv}", app_id_.c_str(), 0);
        },
        [finish](sd_bus_message*, const sd_bus_error*) { finish(); });
    if (r < 0)
        finish();
}

void AppRegistration::reset() {
    step_ = Step::none;
    ++epoch_;
    waiting_.clear();
}

int call(sd_bus* bus, const char* path, const char* interface, const char* member,
         const Appender& append, ReplyHandler on_reply, std::uint64_t timeout_usec) {
    if (bus == nullptr)
        return -ENOTCONN;
    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, kPortalService, path, interface, member);
    if (r >= 0 && append)
        r = append(message, {});
    sd_bus_slot* slot = nullptr;
    if (r >= 0)
        r = sd_bus_call_async(bus, &slot, message, on_call_reply, nullptr, timeout_usec);
    sd_bus_message_unref(message);
    if (r < 0)
        return r;
    attach(slot, new ReplyHandler(std::move(on_reply)));
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return r;
}

sd_bus_slot* watch_rule(sd_bus* bus, const std::string& rule,
                        std::function<void(sd_bus_message*)> handler) {
    if (bus == nullptr)
        return nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_add_match(bus, &slot, rule.c_str(), on_signal, nullptr) < 0)
        return nullptr;
    attach(slot, new std::function<void(sd_bus_message*)>(std::move(handler)));
    return slot;
}

sd_bus_slot* watch(sd_bus* bus, const char* sender, const char* path, const char* interface,
                   const char* member, std::function<void(sd_bus_message*)> handler) {
    std::string rule =
        "type='signal',interface='" + std::string(interface) + "',member='" + member + "'";
    if (sender != nullptr)
        rule += ",sender='" + std::string(sender) + "'";
    if (path != nullptr)
        rule += ",path='" + std::string(path) + "'";
    return watch_rule(bus, rule, std::move(handler));
}

int request(sd_bus* bus, const char* interface, const char* member, const Appender& append,
            ResponseHandler on_response) {
    if (bus == nullptr)
        return -ENOTCONN;
    const std::string token = next_token();
    const std::string path = request_path(bus, token);
    if (path.empty())
        return -ENOTCONN;
    auto pending = std::make_shared<Pending>();
    pending->handler = std::move(on_response);
    // The Response watch: no sender filter, because the portal's unique name is not known yet
    // (and would change if it were restarted); the Request path carries our own unique name.
    pending->response_watch = watch(bus, nullptr, path.c_str(), "org.freedesktop.portal.Request",
                                    "Response", [pending](sd_bus_message* message) {
                                        std::uint32_t code = 2;
                                        if (sd_bus_message_read(message, "u", &code) < 0) {
                                            pending->finish(2, nullptr);
                                            return;
                                        }
                                        pending->finish(static_cast<int>(code), message);
                                    });
    if (pending->response_watch == nullptr)
        return -ENOMEM;
    sd_bus_slot_set_floating(pending->response_watch, 1);
    sd_bus_slot_unref(pending->response_watch);  // the bus holds it now

    sd_bus_message* message = nullptr;
    int r = sd_bus_message_new_method_call(bus, &message, kPortalService, kPortalPath, interface,
                                           member);
    if (r >= 0)
        r = append(message, token);
    sd_bus_slot* slot = nullptr;
    if (r >= 0) {
        r = sd_bus_call_async(bus, &slot, message, on_call_reply, nullptr, 0);
    }
    sd_bus_message_unref(message);
    if (r < 0) {
        Pending::remove_floating(std::exchange(pending->response_watch, nullptr));
        return r;
    }
    attach(slot, new ReplyHandler([pending](sd_bus_message* reply, const sd_bus_error*) {
               if (reply == nullptr)
                   pending->finish(-1, nullptr);
               // A reply names the Request object; portals this old that ignore handle_token would
               // answer elsewhere, and are not supported (every portal since 2018 honours it).
           }));
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return r;
}

namespace {

// Walks the a{sv} that `message` is positioned at; for the entry named `key` (the first one)
// calls `read` with the message inside the variant. Leaves the message after the array.
template <typename Read>
bool find_value(sd_bus_message* message, const char* key, Read read) {
    if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
        return false;
    bool found = false;
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
        const char* name = nullptr;
        if (sd_bus_message_read(message, "s", &name) < 0)
            return found;
        char type = 0;
        const char* contents = nullptr;
        if (!found && std::string_view(name) == key &&
            sd_bus_message_peek_type(message, &type, &contents) > 0 && type == 'v' &&
            sd_bus_message_enter_container(message, 'v', contents) > 0) {
            found = read(contents);
            sd_bus_message_exit_container(message);
        } else if (sd_bus_message_skip(message, "v") < 0) {
            return found;
        }
        sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    return found;
}

}  // namespace

bool find_entry(sd_bus_message* message, const char* key,
                const std::function<bool(const char* contents)>& read) {
    return find_value(message, key, read);
}

std::optional<std::string> find_string(sd_bus_message* message, const char* key) {
    std::string value;
    const bool found = find_value(message, key, [&](const char* contents) {
        const char type = contents[0];
        if ((type != 's' && type != 'o') || contents[1] != '\0')
            return false;
        const char* text = nullptr;
        if (sd_bus_message_read_basic(message, type, &text) < 0 || text == nullptr)
            return false;
        value = text;
        return true;
    });
    return found ? std::optional(value) : std::nullopt;
}

std::optional<std::uint32_t> find_uint32(sd_bus_message* message, const char* key) {
    std::uint32_t value = 0;
    const bool found = find_value(message, key, [&](const char* contents) {
        return std::string_view(contents) == "u" &&
               sd_bus_message_read_basic(message, 'u', &value) >= 0;
    });
    return found ? std::optional(value) : std::nullopt;
}

}  // namespace platform::portal
