#include "platform/portal/global_shortcuts.h"

#include <systemd/sd-bus.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <optional>
#include <utility>

#include "platform/portal/portal_call.h"

namespace platform::portal {
namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kDescription = "Switch Auto Clicker on or off";
// The session token: the same for a key in every session and every run, and another for every
// other key. KDE 5.27 keeps a program's shortcuts under a component named by it (for programs
// without an app id) and remembers each key there: a new name per session would leave the key
// with the old, dead component, and the new one would get no key at all. One name for every key
// failed too: a session made again under the handle just closed was at times ended by the
// portal as soon as it was bound, because the backend's late "Closed" of the old one named the
// same handle; the new session stayed silent, and the captured key toggled nothing.
std::string session_token(const std::string& trigger) {
    std::string token = "velmora_hotkey_";
    for (const char c : trigger) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        token += plain ? c : '_';
    }
    return token;
}

std::string object_path(const std::string& app_id) {
    std::string path = "/" + app_id;
    for (char& c : path) {
        if (c == '.')
            c = '/';
        else if (c == '-')
            c = '_';
    }
    return path;
}

// One shortcut, as CreateSession's options and BindShortcuts both carry it: a(sa{sv}).
int append_shortcuts(sd_bus_message* message, const std::string& id, const std::string& trigger) {
    return sd_bus_message_append(message, "a(sa{sv})", 1, id.c_str(), 2, "description", "s",
                                 kDescription, "preferred_trigger", "s", trigger.c_str());
}

// Whether the `shortcuts` of BindShortcuts' results name `id`.
bool names_shortcut(sd_bus_message* results, const std::string& id) {
    bool named = false;
    find_entry(results, "shortcuts", [&](const char* contents) {
        if (std::string_view(contents) != "a(sa{sv})" ||
            sd_bus_message_enter_container(results, 'a', "(sa{sv})") <= 0)
            return false;
        while (sd_bus_message_enter_container(results, 'r', "sa{sv}") > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(results, "s", &name) < 0 ||
                sd_bus_message_skip(results, "a{sv}") < 0)
                break;
            named = named || id == name;
            sd_bus_message_exit_container(results);
        }
        sd_bus_message_exit_container(results);
        return named;
    });
    return named;
}

int method_activate(sd_bus_message* message, void*, sd_bus_error*) {
    // Nothing to raise: the widget is on screen whenever it runs.
    return sd_bus_reply_method_return(message, "");
}

int method_action(sd_bus_message* message, void* userdata, sd_bus_error* error) {
    const char* name = nullptr;
    const int r = sd_bus_message_read(message, "s", &name);
    if (r < 0)
        return r;
    if (std::string_view(name) != "toggle") {
        return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "No action named '%s'", name);
    }
    static_cast<GlobalShortcuts*>(userdata)->run_toggle_action();
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kApplication[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", method_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Open", "asa{sv}", "", method_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ActivateAction", "sava{sv}", "", method_action, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

std::string shortcut_trigger(const Key& key) {
    std::array<char, 64> name{};
    const int length = xkb_keysym_get_name(key.code, name.data(), name.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= name.size())
        return {};
    return std::string(name.data(), static_cast<std::size_t>(length));
}

std::string GlobalShortcuts::shortcut_id(const Key& key) {
    return "toggle-" + shortcut_trigger(key);
}

GlobalShortcuts::GlobalShortcuts(GlobalShortcutsOptions options)
    : options_(std::move(options)), registration_(options_.app_id), bus_(options_.bus_address) {}

GlobalShortcuts::~GlobalShortcuts() {
    stop();
}

void GlobalShortcuts::start(const Key& key, Handler toggle) {
    toggle_ = std::move(toggle);
    bus_.post([this, key](sd_bus* bus) {
        if (bus == nullptr)
            return;
        bus_.set_disconnect_handler([this] {
            // Every slot went with the connection, and the portal ended our session.
            for (sd_bus_slot** slot :
                 {&activated_watch_, &deactivated_watch_, &object_slot_, &owner_watch_})
                sd_bus_slot_unref(std::exchange(*slot, nullptr));
            session_path_.clear();
            bound_id_.clear();
            bound_ = false;
            registration_.reset();
            ++binding_;  // its answers went with the connection
            binding_in_flight_ = false;
            next_key_.reset();
        });
        offer_application(bus);
        activated_watch_ = watch(bus, kPortalService, kPortalPath, kGlobalShortcuts, "Activated",
                                 [this](sd_bus_message* m) { on_activated(m, true); });
        deactivated_watch_ =
            watch(bus, kPortalService, kPortalPath, kGlobalShortcuts, "Deactivated",
                  [this](sd_bus_message* m) { on_activated(m, false); });
        // The portal's sessions die with it; a portal that comes back (restarted, or started
        // again by D-Bus activation) gets the hotkey again.
        owner_watch_ =
            watch_rule(bus,
                       "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                       "interface='org.freedesktop.DBus',member='NameOwnerChanged',"
                       "arg0='org.freedesktop.portal.Desktop'",
                       [this](sd_bus_message* m) {
                           const char* name = nullptr;
                           const char* old_owner = nullptr;
                           const char* new_owner = nullptr;
                           if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) >= 0 &&
                               new_owner != nullptr)
                               on_portal_owner(*new_owner != '\0');
                       });
        key_ = key;
        bind(bus, key);
    });
}

void GlobalShortcuts::rebind(const Key& key) {
    bus_.post([this, key](sd_bus* bus) {
        key_ = key;
        if (bus != nullptr && activated_watch_ != nullptr)
            bind(bus, key);
    });
}

void GlobalShortcuts::on_portal_owner(bool present) {
    if (present) {
        bus_.post([this](sd_bus* bus) {
            if (bus != nullptr && session_path_.empty() && !binding_in_flight_)
                bind(bus, key_);
        });
        return;
    }
    // Gone with its sessions: nothing to close. Until it is back the key listener keeps the
    // hotkey; it comes back when it is restarted, or started on demand by D-Bus at the input
    // session's next request. Asking it here would race whoever restarts it.
    session_path_.clear();
    bound_id_.clear();
    bound_ = false;
    held_ = false;
    registration_.reset();  // the next portal knows no app id for this connection
    ++binding_;             // its answers will not come
    binding_in_flight_ = false;
    next_key_.reset();
}

bool GlobalShortcuts::bound() const {
    return bound_;
}

void GlobalShortcuts::stop() {
    if (stopped_.exchange(true))
        return;
    bus_.post([this](sd_bus* bus) {
        end_session(bus);
        for (sd_bus_slot** slot :
             {&activated_watch_, &deactivated_watch_, &object_slot_, &owner_watch_})
            sd_bus_slot_unref(std::exchange(*slot, nullptr));
    });
    bus_.stop();
}

void GlobalShortcuts::run_toggle_action() {
    if (!stopped_ && toggle_)
        toggle_();
}

void GlobalShortcuts::offer_application(sd_bus* bus) {
    if (options_.app_id.empty())
        return;
    const std::string path = object_path(options_.app_id);
    if (sd_bus_add_object_vtable(bus, &object_slot_, path.c_str(), "org.freedesktop.Application",
                                 kApplication, this) < 0)
        return;
    // A copy started later takes the name over: it is the one that stays.
    sd_bus_request_name_async(bus, nullptr, options_.app_id.c_str(),
                              SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_REPLACE_EXISTING, nullptr,
                              nullptr);
}

void GlobalShortcuts::end_session(sd_bus* bus) {
    bound_ = false;
    bound_id_.clear();
    held_ = false;
    if (!session_path_.empty() && bus != nullptr)
        call(bus, session_path_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, {});
    session_path_.clear();
}

void GlobalShortcuts::bind(sd_bus* bus, const Key& key, bool retried) {
    if (!options_.shortcuts)
        return;
    // One binding at a time: the next one can only be made once this one exists and can be
    // closed.
    if (binding_in_flight_) {
        next_key_ = key;
        return;
    }
    const std::string trigger = shortcut_trigger(key);
    const std::string id = shortcut_id(key);
    // The same key again (captured anew): its session would be made again under the handle
    // being closed (see session_token).
    if (bound_ && !session_path_.empty() && bound_id_ == id)
        return;
    end_session(bus);
    if (trigger.empty())
        return;  // a key without a keysym cannot be named to the portal
    const std::uint64_t binding = ++binding_;
    binding_in_flight_ = true;
    registration_.then(
        bus, [this, bus, binding, key, retried] { create_session(bus, binding, key, retried); });
}

void GlobalShortcuts::create_session(sd_bus* bus, std::uint64_t binding, const Key& key,
                                     bool retried) {
    if (binding != binding_)
        return;
    const std::string trigger = shortcut_trigger(key);
    const std::string id = shortcut_id(key);
    const std::string session_name = session_token(trigger);
    // KDE 5.27 binds only the shortcuts that CreateSession's options named already; later
    // portals take them from BindShortcuts alone and ignore the extra option.
    const int r = request(
        bus, kGlobalShortcuts, "CreateSession",
        [&](sd_bus_message* message, const std::string& token) {
            int r = sd_bus_message_open_container(message, 'a', "{sv}");
            if (r >= 0)
                r = sd_bus_message_append(message, "{sv}{sv}", "handle_token", "s", token.c_str(),
                                          "session_handle_token", "s", session_name.c_str());
            if (r >= 0)
                r = sd_bus_message_open_container(message, 'e', "sv");
            if (r >= 0)
                r = sd_bus_message_append(message, "s", "shortcuts");
            if (r >= 0)
                r = sd_bus_message_open_container(message, 'v', "a(sa{sv})");
            if (r >= 0)
                r = append_shortcuts(message, id, trigger);
            for (int i = 0; i < 3 && r >= 0; ++i)
                r = sd_bus_message_close_container(message);
            return r;
        },
        [this, bus, binding, id, trigger, key, retried](int code, sd_bus_message* results) {
            if (binding != binding_)
                return;  // the portal went away meanwhile
            // A backend that outlived a restarted portal (KDE's) still holds our session of
            // before under the same handle and refuses the new one (2); the portal then closes
            // that handle in the backend, so the same request made again succeeds.
            if (code == 2 && !retried && !next_key_) {
                binding_in_flight_ = false;
                bind(bus, key, true);
                return;
            }
            // Not 0: no GlobalShortcuts here (GNOME before 48); the action remains.
            const auto handle = code == 0 ? find_string(results, "session_handle") : std::nullopt;
            if (!handle) {
                finish_binding(bus);
                return;
            }
            session_path_ = *handle;
            list_shortcuts(bus, binding, id, trigger);
        });
    if (r < 0)
        finish_binding(bus);
}

// What the new session has bound already is not asked for again: a bind may show the user a
// dialog (GNOME 48's "Add Keyboard Shortcuts", the first time) or, as read in Plasma 6.3's
// portal, open System Settings, each time. KDE's portal loads what it stored for the program
// into every new session and lists that; GNOME's lists only what this session bound, so there
// the bind follows, and its stored grant asks nothing. A portal that cannot list (-1) or lists
// nothing of ours gets the bind.
void GlobalShortcuts::list_shortcuts(sd_bus* bus, std::uint64_t binding, const std::string& id,
                                     const std::string& trigger) {
    const std::string session = session_path_;
    const int r = request(
        bus, kGlobalShortcuts, "ListShortcuts",
        [&](sd_bus_message* message, const std::string& token) {
            return sd_bus_message_append(message, "oa{sv}", session.c_str(), 1, "handle_token", "s",
                                         token.c_str());
        },
        [this, bus, binding, id, trigger](int code, sd_bus_message* results) {
            if (binding != binding_)
                return;
            if (code == 0 && names_shortcut(results, id)) {
                bound_id_ = id;
                bound_ = true;
                finish_binding(bus);
                return;
            }
            bind_shortcuts(bus, binding, id, trigger);
        });
    if (r < 0)
        bind_shortcuts(bus, binding, id, trigger);
}

void GlobalShortcuts::bind_shortcuts(sd_bus* bus, std::uint64_t binding, const std::string& id,
                                     const std::string& trigger) {
    const int r = request(
        bus, kGlobalShortcuts, "BindShortcuts",
        [&](sd_bus_message* message, const std::string& token) {
            int r = sd_bus_message_append(message, "o", session_path_.c_str());
            if (r >= 0)
                r = append_shortcuts(message, id, trigger);
            if (r >= 0)
                r = sd_bus_message_append(message, "sa{sv}", "", 1, "handle_token", "s",
                                          token.c_str());
            return r;
        },
        [this, bus, binding, id](int code, sd_bus_message* results) {
            if (binding != binding_)
                return;
            // xdg-desktop-portal-gnome 48 answers 2 even after the user pressed Add, with the
            // bound shortcut in the results; a refusal (or a bind dropped for want of an app
            // id) lists none. So the list decides, not the code.
            if ((code == 0 || code == 2) && names_shortcut(results, id)) {
                bound_id_ = id;
                bound_ = true;
            }
            finish_binding(bus);
        });
    if (r < 0)
        finish_binding(bus);
}

void GlobalShortcuts::finish_binding(sd_bus* bus) {
    binding_in_flight_ = false;
    if (next_key_) {
        const Key key = *next_key_;
        next_key_.reset();
        bind(bus, key);
    }
}

void GlobalShortcuts::on_activated(sd_bus_message* message, bool pressed) {
    const char* session = nullptr;
    const char* id = nullptr;
    if (sd_bus_message_read(message, "os", &session, &id) < 0 || session_path_ != session ||
        bound_id_.empty() || bound_id_ != id)
        return;
    if (!pressed) {
        held_ = false;
        return;
    }
    // Some desktops repeat Activated while the key is held: one press toggles once.
    if (held_)
        return;
    held_ = true;
    run_toggle_action();
}

}  // namespace platform::portal
