// The hotkey through the GlobalShortcuts portal, and the "toggle" action, against the fake
// portal on a private bus.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "platform/portal/global_shortcuts.h"
#include "support/fake_portal.h"

namespace {

using platform::Key;
using platform::portal::GlobalShortcuts;
using platform::portal::GlobalShortcutsOptions;
using test_support::FakePortalBus;
using test_support::wait_until;

constexpr const char* kAppId = "io.velmora.AutoClickerTest";

Key letter_q() {
    Key key;
    key.code = 'q';
    key.character = U'q';
    return key;
}

bool has_call(FakePortalBus& bus, const std::string& call) {
    const auto calls = bus.calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

long count_of(FakePortalBus& bus, const std::string& call) {
    const auto calls = bus.calls();
    return static_cast<long>(std::count(calls.begin(), calls.end(), call));
}

// The session tokens of the GlobalShortcuts sessions made so far, oldest first.
std::vector<std::string> shortcut_sessions(FakePortalBus& bus) {
    std::vector<std::string> tokens;
    const std::string prefix = "session global-shortcuts ";
    for (const auto& call : bus.calls()) {
        if (call.rfind(prefix, 0) == 0)
            tokens.push_back(call.substr(prefix.size()));
    }
    return tokens;
}

// Runs the program's "toggle" (or another) action the way a desktop or `gdbus call` does.
int activate_action(FakePortalBus& bus, const char* action) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus.client(), kAppId, "/io/velmora/AutoClickerTest",
                                     "org.freedesktop.Application", "ActivateAction", &error,
                                     nullptr, "sava{sv}", action, 0, 0);
    sd_bus_error_free(&error);
    return r;
}

TEST(ShortcutTrigger, IsTheKeysymNameOfTheKey) {
    EXPECT_EQ(platform::portal::shortcut_trigger(platform::f6_key()), "F6");
    EXPECT_EQ(platform::portal::shortcut_trigger(letter_q()), "q");
    Key keycode_only;
    keycode_only.code = 0x80000000u | 200;  // a key without a keysym
    EXPECT_EQ(platform::portal::shortcut_trigger(keycode_only), "");
}

class GlobalShortcutsTest : public ::testing::Test {
protected:
    void start(const Key& key) {
        hotkey = std::make_unique<GlobalShortcuts>(
            GlobalShortcutsOptions{.bus_address = bus.address(), .app_id = kAppId});
        hotkey->start(key, [this] { ++toggles; });
    }

    FakePortalBus bus;
    std::atomic<int> toggles{0};
    std::unique_ptr<GlobalShortcuts> hotkey;
};

TEST_F(GlobalShortcutsTest, BindsTheHotkeyAndTogglesOncePerPress) {
    bus.start_portal();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    // KDE 5.27 binds only what CreateSession's options named already.
    EXPECT_TRUE(has_call(bus, "GlobalShortcuts.CreateSession toggle-F6=F6"));
    EXPECT_TRUE(has_call(bus, "BindShortcuts toggle-F6=F6"));

    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 1; }));
    // Activated again while held (a repeating desktop), then another session's and another
    // shortcut's presses: none of them toggles.
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    bus.shortcut("toggle-F6", false, "global-shortcuts");
    bus.shortcut("toggle-F6", true, "other");
    bus.shortcut("toggle-q", true, "global-shortcuts");
    // The next real press does: everything before it has been handled once it counts.
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 2; }));
    bus.shortcut("toggle-F6", false, "global-shortcuts");
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 3; }));
}

TEST_F(GlobalShortcutsTest, ACapturedKeyReplacesTheBinding) {
    bus.start_portal();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    hotkey->rebind(letter_q());
    ASSERT_TRUE(wait_until([&] { return has_call(bus, "BindShortcuts toggle-q=q"); }));
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    EXPECT_TRUE(has_call(bus, "Session.Close global-shortcuts"));
    EXPECT_TRUE(has_call(bus, "GlobalShortcuts.CreateSession toggle-q=q"));
    bus.shortcut("toggle-F6", true, "global-shortcuts");  // the old key, should it still fire
    bus.shortcut("toggle-F6", false, "global-shortcuts");
    bus.shortcut("toggle-q", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles >= 1; }));
    bus.shortcut("toggle-q", false, "global-shortcuts");
    EXPECT_EQ(toggles, 1);
    // Under a handle of its own: the portal ended a session made again under the handle just
    // closed, once the backend's late word of the old one's end came in.
    const auto tokens = shortcut_sessions(bus);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens[0], tokens[1]);
}

// KDE keeps the keys under the session token: a key's token is the same in every run, and the
// key bound already, captured again, keeps its session.
TEST_F(GlobalShortcutsTest, AKeyKeepsItsSessionTokenAcrossRunsAndCaptures) {
    bus.start_portal();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    hotkey->rebind(platform::f6_key());
    hotkey->stop();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    const auto tokens = shortcut_sessions(bus);
    ASSERT_EQ(tokens.size(), 2u) << "the capture of the bound key made a session of its own";
    EXPECT_EQ(tokens[0], tokens[1]);
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 1; }));
}

// A binding is made only once the one before exists and can be closed, so keys captured while
// the first binding is still being made wait their turn, and the last one wins.
TEST_F(GlobalShortcutsTest, KeysCapturedInQuickSuccessionEndWithTheLast) {
    bus.start_portal();
    start(platform::f6_key());
    hotkey->rebind(letter_q());
    Key letter_w;
    letter_w.code = 'w';
    hotkey->rebind(letter_w);
    ASSERT_TRUE(wait_until([&] { return has_call(bus, "BindShortcuts toggle-w=w"); }));
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    bus.shortcut("toggle-w", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 1; }));
}

// A portal that dies takes its sessions with it: the hotkey goes back to the key listener, and
// the portal's return binds it again.
TEST_F(GlobalShortcutsTest, APortalThatComesBackGetsTheHotkeyAgain) {
    bus.start_portal();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    bus.kill_portal();
    ASSERT_TRUE(wait_until([&] { return !hotkey->bound(); }));
    bus.start_portal();
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 1; }));
    // The new portal was told the app id again before the session was made.
    EXPECT_EQ(bus.session_apps(),
              std::vector<std::string>{std::string("global-shortcuts ") + kAppId});
}

// Binding what the desktop has bound already shows the user a dialog (GNOME 48) or opens System
// Settings (Plasma 6) at every start: what ListShortcuts names is not bound again.
TEST_F(GlobalShortcutsTest, BindsOnlyWhatTheDesktopHasNotBoundYet) {
    bus.start_portal();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    auto calls = bus.calls();
    const auto listed = std::find(calls.begin(), calls.end(), "ListShortcuts");
    EXPECT_LT(listed, std::find(calls.begin(), calls.end(), "BindShortcuts toggle-F6=F6"))
        << "bound without looking first";

    hotkey->stop();
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
    EXPECT_EQ(count_of(bus, "ListShortcuts"), 2);
    EXPECT_EQ(count_of(bus, "BindShortcuts toggle-F6=F6"), 1) << "bound again at the next start";
    bus.shortcut("toggle-F6", true, "global-shortcuts");
    ASSERT_TRUE(wait_until([&] { return toggles == 1; }));

    // A key the desktop does not have yet is bound.
    hotkey->rebind(letter_q());
    ASSERT_TRUE(wait_until([&] { return has_call(bus, "BindShortcuts toggle-q=q"); }));
    ASSERT_TRUE(wait_until([&] { return hotkey->bound(); }));
}

// xdg-desktop-portal-gnome 48 answers BindShortcuts with 2 even after the user pressed Add,
// listing the shortcut it bound; for a program without an app id it binds nothing.
TEST_F(GlobalShortcutsTest, OnGnome48AnAnswerOfTwoThatListsTheShortcutIsABinding) {
    const struct {
        const char* name;
        std::string register_error;
        bool bound;
    } cases[] = {
        {"registered", "", true},
        {"no desktop file installed", "App info not found", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortalBus own_bus;
        own_bus.start_portal({"--gnome48"});
        own_bus.set_register_error(c.register_error);
        std::atomic<int> own_toggles{0};
        GlobalShortcuts own(
            GlobalShortcutsOptions{.bus_address = own_bus.address(), .app_id = kAppId});
        own.start(platform::f6_key(), [&] { ++own_toggles; });
        ASSERT_TRUE(
            wait_until([&] { return has_call(own_bus, "answered BindShortcuts toggle-F6=F6"); }));
        // The action's call comes in on the connection after the answer: once it is handled,
        // so is the answer.
        ASSERT_GE(activate_action(own_bus, "toggle"), 0);
        EXPECT_EQ(own.bound(), c.bound);
        if (c.bound) {
            own_bus.shortcut("toggle-F6", true, "global-shortcuts");
            ASSERT_TRUE(wait_until([&] { return own_toggles == 2; }));
        }
        EXPECT_EQ(own_bus.calls().front(),
                  (c.bound ? "Register " : "Register failed ") + std::string(kAppId));
        own.stop();
    }
}

// GNOME before 48 has no GlobalShortcuts: nothing is bound (the key listener keeps the hotkey),
// and the "toggle" action is how a user's own shortcut reaches the program.
TEST_F(GlobalShortcutsTest, WithoutTheInterfaceTheToggleActionRemains) {
    bus.start_portal({"--no-global-shortcuts"});
    start(platform::f6_key());
    ASSERT_TRUE(wait_until([&] { return activate_action(bus, "toggle") >= 0; }));
    EXPECT_EQ(toggles, 1);
    EXPECT_FALSE(hotkey->bound());
    EXPECT_LT(activate_action(bus, "explode"), 0);
    EXPECT_EQ(toggles, 1);
    hotkey->stop();
    EXPECT_LT(activate_action(bus, "toggle"), 0) << "the action outlives stop()";
    EXPECT_EQ(toggles, 1);
}

}  // namespace
