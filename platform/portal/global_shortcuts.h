#pragma once
// The hotkey on a Wayland desktop: a global shortcut through xdg-desktop-portal's
// GlobalShortcuts interface (KDE Plasma 5.27+, GNOME 48+), and org.freedesktop.Application with
// a "toggle" action on the session bus, which a desktop or a user's own keyboard shortcut can
// run where no GlobalShortcuts backend exists (GNOME 43 to 47).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/input.h"
#include "platform/portal/bus_thread.h"
#include "platform/portal/portal_call.h"

struct sd_bus;
struct sd_bus_slot;

namespace platform::portal {

struct GlobalShortcutsOptions {
    std::string bus_address;  // empty: the user's session bus
    // The desktop file id, which is also the bus name that org.freedesktop.Application is
    // offered under; its object path is this with '.' turned into '/'. Also registered with the
    // portal (see AppRegistration). Empty: no action and no registration.
    std::string app_id;
    // False: the action alone, with no shortcut asked of the portal (where the hotkey is bound
    // some other way).
    bool shortcuts = true;
};

// The trigger text a portal understands for `key` ("F6", "q", "Escape"): the key's keysym name.
std::string shortcut_trigger(const Key& key);

class GlobalShortcuts final : public GlobalHotkey {
public:
    explicit GlobalShortcuts(GlobalShortcutsOptions options);
    ~GlobalShortcuts() override;
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    void start(const Key& key, Handler toggle) override;
    void rebind(const Key& key) override;
    bool bound() const override;
    void stop() override;

    // The id the shortcut of `key` is bound under. A new key gets a new id, so a press of the
    // old key that the desktop still reports does not toggle.
    static std::string shortcut_id(const Key& key);
    // Runs the toggle handler (bus thread): a press of the bound key, or the "toggle" action.
    void run_toggle_action();

private:
    // Bus thread.
    void offer_application(sd_bus* bus);
    void bind(sd_bus* bus, const Key& key, bool retried = false);
    void create_session(sd_bus* bus, std::uint64_t binding, const Key& key, bool retried);
    void list_shortcuts(sd_bus* bus, std::uint64_t binding, const std::string& id,
                        const std::string& trigger);
    void bind_shortcuts(sd_bus* bus, std::uint64_t binding, const std::string& id,
                        const std::string& trigger);
    void finish_binding(sd_bus* bus);
    void end_session(sd_bus* bus);
    void on_activated(sd_bus_message* message, bool pressed);
    void on_portal_owner(bool present);

    const GlobalShortcutsOptions options_;
    Handler toggle_;  // set once by start(), before the bus thread uses it
    std::atomic<bool> bound_{false};
    std::atomic<bool> stopped_{false};

    // The bus thread's alone.
    std::string session_path_;
    std::string bound_id_;  // the id the portal bound, "" while none
    bool held_ = false;     // between Activated and Deactivated of the bound id
    std::uint64_t binding_ = 0;
    bool binding_in_flight_ = false;
    std::optional<Key> next_key_;  // asked for while a binding was being made
    Key key_;                      // the key to bind, also after the portal comes back
    sd_bus_slot* activated_watch_ = nullptr;
    sd_bus_slot* deactivated_watch_ = nullptr;
    sd_bus_slot* object_slot_ = nullptr;
    sd_bus_slot* owner_watch_ = nullptr;
    AppRegistration registration_;

    BusThread bus_;
};

}  // namespace platform::portal
