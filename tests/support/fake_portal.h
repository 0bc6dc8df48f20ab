#pragma once
// A private session bus with the fake portal (fake_portal.py) on it, for the portal backend's
// tests. The bus has no service files: nothing else can be activated on it, and a name that the
// fake does not own stays without an owner.

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Polls `done` until it holds or `limit` passes; true when it held.
bool wait_until(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(10));

class FakePortalBus {
public:
    FakePortalBus();
    ~FakePortalBus();
    FakePortalBus(const FakePortalBus&) = delete;
    FakePortalBus& operator=(const FakePortalBus&) = delete;

    const std::string& address() const { return address_; }

    // Starts the fake portal with `args` and returns once it owns its name.
    void start_portal(const std::vector<std::string>& args = {});
    // Kills the fake portal at once (SIGKILL), as a crash would, and reaps it.
    void kill_portal();

    // The control interface (see fake_portal.py).
    std::vector<std::string> calls();
    // The most calls unanswered at once since the last time this was asked.
    std::uint32_t max_in_flight();
    void set_start_response(int code);
    void set_reply_delay(std::uint32_t milliseconds);
    void close_sessions(const char* kind);
    void shortcut(const std::string& id, bool pressed, const char* session_kind);
    // "kind app-id" for every session made, in order: the app id its connection registered.
    std::vector<std::string> session_apps();
    // Register fails with this message from now on ("" succeeds).
    void set_register_error(const std::string& message);
    // The user revokes the remembered grants: no restore token is honoured any more.
    void forget_grants();
    // The dialog's "remember" check box: unticked, a granted session returns no token.
    void set_remember(bool remember);
    // The next restore token handed out.
    void set_issued_token(const std::string& token);

    // A client connection of the test's own, e.g. to call the program's exported objects.
    sd_bus* client() { return client_; }

private:
    std::vector<std::string> read_list(const char* method);
    void control(const char* method, const char* types, ...);

    std::string folder_;
    std::string address_;
    int daemon_pid_ = -1;
    int portal_pid_ = -1;
    sd_bus* client_ = nullptr;
};

}  // namespace test_support
