// The RemoteDesktop backend against the fake portal on a private bus: what it asks the portal
// for, what it sends, how far it runs ahead, and what it does when the portal says no, is
// missing, closes the session or dies.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/portal/remote_desktop.h"
#include "support/fake_portal.h"

namespace {

using platform::InputCause;
using platform::InputState;
using platform::MouseButton;
using platform::portal::RemoteDesktop;
using platform::portal::RemoteDesktopOptions;
using test_support::FakePortalBus;
using test_support::wait_until;

constexpr const char* kAppId = "io.velmora.AutoClickerTest";

// What the fake recorded of our input, the set-up calls left out.
std::vector<std::string> input_calls(FakePortalBus& bus) {
    std::vector<std::string> out;
    for (auto& call : bus.calls()) {
        if (call.rfind("button", 0) == 0 || call.rfind("keysym", 0) == 0 ||
            call.rfind("motion", 0) == 0)
            out.push_back(call);
    }
    return out;
}

// The Shift tap and the pointer motion of nothing that make the compositor create its devices
// before any real event.
const std::vector<std::string> kFirstEvent = {"keysym 0xffe1 1", "keysym 0xffe1 0", "motion 0 0"};

std::vector<std::string> after_first_event(std::vector<std::string> calls) {
    const auto n = static_cast<std::ptrdiff_t>(kFirstEvent.size());
    if (calls.size() >= kFirstEvent.size() &&
        std::equal(kFirstEvent.begin(), kFirstEvent.end(), calls.begin()))
        calls.erase(calls.begin(), calls.begin() + n);
    return calls;
}

class RemoteDesktopTest : public ::testing::Test {
protected:
    std::unique_ptr<RemoteDesktop> make(const std::string& token_file = {}) {
        RemoteDesktopOptions options;
        options.bus_address = bus.address();
        options.app_id = kAppId;
        options.token_file = token_file;
        options.settle = std::chrono::milliseconds(50);
        // Far above the slowest answer any test asks of the fake, so that only a dead portal
        // runs out of it.
        options.call_timeout = std::chrono::seconds(10);
        auto session = std::make_unique<RemoteDesktop>(options);
        session->set_state_handler([this](InputState state, InputCause) {
            std::lock_guard lock(states_mutex);
            states.push_back(state);
        });
        return session;
    }

    bool becomes(RemoteDesktop& session, InputState state) {
        return wait_until([&] { return session.state() == state; });
    }

    std::vector<InputState> seen_states() {
        std::lock_guard lock(states_mutex);
        return states;
    }

    FakePortalBus bus;
    std::mutex states_mutex;
    std::vector<InputState> states;  // in the order the session's thread reported them
};

TEST_F(RemoteDesktopTest, OpensOneSessionAndSendsButtonsAndKeysymsInOrder) {
    bus.start_portal();
    auto session = make();
    EXPECT_EQ(session->state(), InputState::connecting);
    session->open();
    ASSERT_TRUE(becomes(*session, InputState::ready));
    session->open();  // already open: no second session

    session->click(MouseButton::left);
    session->click(MouseButton::right);
    // Characters of every kind, on a layout's key or not: keysyms carry them all.
    session->press(U'e');
    session->release(U'e');
    session->press(U'E');
    session->release(U'E');
    session->press(U'ж');
    session->release(U'ж');
    session->press(U'😀');
    session->release(U'😀');
    session->press(U'\x01');  // no key types a control character: skipped
    session->release(U'\x01');
    const std::vector<std::string> expected = {
        "button 272 1",   "button 272 0",   "button 273 1",       "button 273 0",
        "keysym 0x65 1",  "keysym 0x65 0",  "keysym 0x45 1",      "keysym 0x45 0",
        "keysym 0x6d6 1", "keysym 0x6d6 0", "keysym 0x101f600 1", "keysym 0x101f600 0"};
    ASSERT_TRUE(wait_until(
        [&] { return input_calls(bus).size() >= kFirstEvent.size() + expected.size(); }));
    const auto calls = bus.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "RemoteDesktop.CreateSession"), 1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SelectDevices types=3 persist=0 token=-"),
              calls.end());
    const auto sent = input_calls(bus);
    ASSERT_GE(sent.size(), kFirstEvent.size());
    EXPECT_EQ(
        std::vector(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(kFirstEvent.size())),
        kFirstEvent);
    EXPECT_EQ(after_first_event(sent), expected);
    EXPECT_EQ(seen_states(), std::vector{InputState::ready});
}

// Every way of not getting a session ends in the same place: unavailable, nothing sent, and
// every action returns at once instead of waiting.
TEST_F(RemoteDesktopTest, RefusalMissingPortalAndMissingInterfaceLeaveItUnavailable) {
    struct Case {
        const char* name;
        std::vector<std::string> portal_args;  // empty name: no portal at all
        bool start_portal;
        int start_response;
        InputCause cause;
    };
    const Case cases[] = {
        {"the user refuses the dialog", {}, true, 1, InputCause::refused},
        {"the dialog ends otherwise", {}, true, 2, InputCause::portal_failed},
        {"no portal on the bus", {}, false, 0, InputCause::no_portal},
        {"a portal without RemoteDesktop", {"--no-remote-desktop"}, true, 0, InputCause::no_portal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortalBus own_bus;
        if (c.start_portal) {
            own_bus.start_portal(c.portal_args);
            own_bus.set_start_response(c.start_response);
        }
        RemoteDesktopOptions options;
        options.bus_address = own_bus.address();
        options.settle = std::chrono::milliseconds(50);
        options.app_id = kAppId;
        RemoteDesktop session(options);
        session.open();
        ASSERT_TRUE(wait_until([&] { return session.state() == InputState::unavailable; }));
        EXPECT_EQ(session.cause(), c.cause);
        session.click(MouseButton::left);
        session.press(U'e');
        session.release(U'e');
        if (c.start_portal) {
            EXPECT_EQ(input_calls(own_bus), std::vector<std::string>{});
        }
    }
}

TEST_F(RemoteDesktopTest, RecoversOnTheNextOpenAfterARefusal) {
    bus.start_portal();
    bus.set_start_response(1);
    auto session = make();
    session->open();
    ASSERT_TRUE(becomes(*session, InputState::unavailable));
    bus.set_start_response(0);
    session->open();
    ASSERT_TRUE(becomes(*session, InputState::ready));
    session->click(MouseButton::left);
    ASSERT_TRUE(wait_until([&] { return after_first_event(input_calls(bus)).size() == 2; }));
    EXPECT_EQ(after_first_event(input_calls(bus)),
              (std::vector<std::string>{"button 272 1", "button 272 0"}));
    EXPECT_EQ(seen_states(), (std::vector{InputState::unavailable, InputState::ready}));
}

// The portal going away mid-run, by crashing or by closing the session: unavailable at once,
// no click goes anywhere, and a new portal gives a new session.
TEST_F(RemoteDesktopTest, PortalDeathAndClosedSessionAreNoticedAndSurvived) {
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "the portal crashes" : "the portal closes the session");
        FakePortalBus own_bus;
        own_bus.start_portal();
        RemoteDesktopOptions options;
        options.bus_address = own_bus.address();
        options.settle = std::chrono::milliseconds(50);
        options.app_id = kAppId;
        RemoteDesktop session(options);
        session.open();
        ASSERT_TRUE(wait_until([&] { return session.state() == InputState::ready; }));
        EXPECT_EQ(session.cause(), InputCause::none);
        session.click(MouseButton::left);
        ASSERT_TRUE(
            wait_until([&] { return after_first_event(input_calls(own_bus)).size() == 2; }));
        if (crash) {
            own_bus.kill_portal();
        } else {
            own_bus.close_sessions("remote-desktop");
        }
        ASSERT_TRUE(wait_until([&] { return session.state() == InputState::unavailable; }));
        EXPECT_EQ(session.cause(), InputCause::portal_gone);
        session.click(MouseButton::left);  // returns at once, sends nothing

        if (crash)
            own_bus.start_portal();
        session.open();
        ASSERT_TRUE(wait_until([&] { return session.state() == InputState::ready; }));
        session.click(MouseButton::right);
        ASSERT_TRUE(wait_until([&] {
            const auto calls = input_calls(own_bus);
            return std::count(calls.begin(), calls.end(), "button 273 0") == 1;
        }));
        // The new portal has a record of its own; the one that closed the session saw the
        // first click.
        const auto calls = input_calls(own_bus);
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "button 272 1"), crash ? 0 : 1)
            << "the click while unavailable went out";
        // A new portal knows nothing of the connection: it is told the app id again.
        const std::string app = std::string("remote-desktop ") + kAppId;
        const std::vector<std::string> apps = crash ? std::vector{app} : std::vector{app, app};
        EXPECT_EQ(own_bus.session_apps(), apps);
    }
}

// With the portal slow to answer, events still go out one at a time, each on the answer to the
// one before (the portal passes on calls in flight together out of order), and in the order they
// were handed over; a click or key press is handed over without waiting for those answers, so
// the caller's delay runs while they come.
TEST_F(RemoteDesktopTest, SendsOneEventAtATimeWithoutHoldingUpTheCaller) {
    bus.start_portal();
    auto session = make();
    session->open();
    ASSERT_TRUE(becomes(*session, InputState::ready));
    bus.max_in_flight();  // counts from here on

    // Far longer than this thread can stall between the click and the look after it.
    bus.set_reply_delay(1500);
    session->click(MouseButton::left);
    ASSERT_TRUE(wait_until([&] { return !after_first_event(input_calls(bus)).empty(); }));
    EXPECT_EQ(after_first_event(input_calls(bus)), std::vector<std::string>{"button 272 1"})
        << "the click waited for its press's answer, or its release overtook the press";
    ASSERT_TRUE(wait_until([&] { return after_first_event(input_calls(bus)).size() == 2; }));

    bus.set_reply_delay(20);
    constexpr int kTimes = 8;
    for (int i = 0; i < kTimes; ++i)
        session->click(MouseButton::right);
    for (int i = 0; i < kTimes; ++i) {
        session->press(U'k');
        session->release(U'k');
    }
    ASSERT_TRUE(
        wait_until([&] { return after_first_event(input_calls(bus)).size() == 2 + 4 * kTimes; }));
    EXPECT_EQ(bus.max_in_flight(), 1u) << "an event went out before the last was answered";
    const auto sent = after_first_event(input_calls(bus));
    for (int i = 0; i < kTimes; ++i) {
        EXPECT_EQ(sent[2 + 2 * i], "button 273 1");
        EXPECT_EQ(sent[2 + 2 * i + 1], "button 273 0");
        EXPECT_EQ(sent[2 + 2 * kTimes + 2 * i], "keysym 0x6b 1");
        EXPECT_EQ(sent[2 + 2 * kTimes + 2 * i + 1], "keysym 0x6b 0");
    }
}

TEST_F(RemoteDesktopTest, CloseReleasesHeldKeysAndEndsTheSession) {
    bus.start_portal();
    auto session = make();
    session->open();
    ASSERT_TRUE(becomes(*session, InputState::ready));
    session->press(U'a');
    session->press(U'b');
    session->release(U'b');
    session->close();
    session->press(U'c');  // after close: nothing
    ASSERT_TRUE(wait_until([&] {
        const auto calls = bus.calls();
        return std::find(calls.begin(), calls.end(), "Session.Close remote-desktop") != calls.end();
    }));
    // What was handed over and not sent yet may be dropped, but every key that went down comes
    // up again, after it went down.
    const auto sent = after_first_event(input_calls(bus));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "keysym 0x61 1");
    for (const char* key : {"0x61", "0x62"}) {
        const std::string down = std::string("keysym ") + key + " 1";
        const std::string up = std::string("keysym ") + key + " 0";
        const auto first_down = std::find(sent.begin(), sent.end(), down);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), down),
                  std::count(sent.begin(), sent.end(), up))
            << key;
        if (first_down != sent.end()) {
            EXPECT_NE(std::find(first_down, sent.end(), up), sent.end()) << key << " left held";
        }
    }
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "keysym 0x63 1"), 0) << "pressed after close";
}

// GNOME's dialog may stay open for as long as the user likes; an action waits for it, and
// closing the program must not wait with it.
TEST_F(RemoteDesktopTest, CloseUnblocksAnActionWaitingForTheDialog) {
    bus.start_portal();
    bus.set_start_response(-1);  // the dialog is never answered
    auto session = make();
    session->open();
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        session->click(MouseButton::left);
        returned = true;
    });
    ASSERT_TRUE(wait_until([&] {
        const auto calls = bus.calls();
        return std::find(calls.begin(), calls.end(), "Start") != calls.end();
    }));
    EXPECT_FALSE(returned);
    session->close();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(input_calls(bus), std::vector<std::string>{});
}

// The program tells the portal who it is before anything else on the connection, so that the
// portal's dialogs name it and GNOME binds its shortcut; a portal that cannot place the id, or
// has no such interface, is used without one.
TEST_F(RemoteDesktopTest, RegistersTheAppIdFirstAndCarriesOnWithoutIt) {
    const struct {
        const char* name;
        std::vector<std::string> portal_args;
        std::string register_error;
        std::string first_call;
        std::string app;
    } cases[] = {
        {"registered", {}, "", std::string("Register ") + kAppId, kAppId},
        {"no desktop file installed",
         {},
         "App info not found",
         std::string("Register failed ") + kAppId,
         ""},
        {"a portal before 1.19", {"--no-registry"}, "", "RemoteDesktop.CreateSession", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePortalBus own_bus;
        own_bus.start_portal(c.portal_args);
        own_bus.set_register_error(c.register_error);
        RemoteDesktopOptions options;
        options.bus_address = own_bus.address();
        options.settle = std::chrono::milliseconds(50);
        options.app_id = kAppId;
        RemoteDesktop session(options);
        session.open();
        ASSERT_TRUE(wait_until([&] { return session.state() == InputState::ready; }));
        const auto calls = own_bus.calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), c.first_call);
        EXPECT_EQ(own_bus.session_apps(), std::vector{"remote-desktop " + c.app});
    }
}

// A fresh state folder, removed with everything in it.
class StateFolder {
public:
    StateFolder() {
        char path[] = "/tmp/velmora-state-XXXXXX";
        if (mkdtemp(path) != nullptr)
            root_ = path;
    }
    ~StateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    const std::string& root() const { return root_; }
    std::string folder() const { return root_ + "/velmora-clicks"; }
    std::string token_file() const { return folder() + "/remote-desktop-token"; }

private:
    std::string root_;
};

std::optional<std::string> file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The restore token presented in the last SelectDevices, "-" for none.
std::string presented_token(FakePortalBus& bus) {
    std::string token;
    const std::string marker = " token=";
    for (const auto& call : bus.calls()) {
        if (call.rfind("SelectDevices", 0) == 0)
            token = call.substr(call.find(marker) + marker.size());
    }
    return token;
}

long count_of(FakePortalBus& bus, const std::string& call) {
    const auto calls = bus.calls();
    return static_cast<long>(std::count(calls.begin(), calls.end(), call));
}

// The desktop asks once: the token it returns is kept and presented at the next start, each new
// one replaces the last, and one the desktop no longer honours is dropped.
TEST_F(RemoteDesktopTest, TheRestoreTokenIsKeptReplacedAndDroppedWhenNoLongerHonoured) {
    bus.start_portal();
    StateFolder state;
    const auto run = [&](InputState until) {
        auto session = make(state.token_file());
        session->open();
        EXPECT_TRUE(becomes(*session, until));
        const InputCause cause = session->cause();
        session->close();
        return cause;
    };

    run(InputState::ready);
    EXPECT_EQ(presented_token(bus), "-");
    EXPECT_EQ(count_of(bus, "SelectDevices types=3 persist=2 token=-"), 1) << "no persist_mode";
    EXPECT_EQ(count_of(bus, "dialog"), 1);
    EXPECT_EQ(file_text(state.token_file()), "fake-token-1") << "the token alone";
    EXPECT_EQ(mode_of(state.token_file()), S_IFREG | 0600);
    EXPECT_EQ(mode_of(state.folder()), S_IFDIR | 0700);

    run(InputState::ready);
    EXPECT_EQ(presented_token(bus), "fake-token-1");
    EXPECT_EQ(count_of(bus, "dialog"), 1) << "asked again although a token was kept";
    EXPECT_EQ(file_text(state.token_file()), "fake-token-2") << "the new token did not replace";
    EXPECT_EQ(mode_of(state.token_file()), S_IFREG | 0600);

    // Revoked, then refused: the dialog came back, so the token is no longer honoured.
    bus.forget_grants();
    bus.set_start_response(1);
    EXPECT_EQ(run(InputState::unavailable), InputCause::refused);
    EXPECT_EQ(presented_token(bus), "fake-token-2");
    EXPECT_EQ(count_of(bus, "dialog"), 2);
    EXPECT_EQ(file_text(state.token_file()), std::nullopt);

    // Granted without "remember": nothing to keep.
    bus.set_start_response(0);
    bus.set_remember(false);
    run(InputState::ready);
    EXPECT_EQ(presented_token(bus), "-");
    EXPECT_EQ(file_text(state.token_file()), std::nullopt);

    // A failure that is not an answer of the user's says nothing of the token: it stays.
    bus.set_remember(true);
    run(InputState::ready);
    ASSERT_EQ(file_text(state.token_file()), "fake-token-3");
    bus.forget_grants();
    bus.set_start_response(2);
    EXPECT_EQ(run(InputState::unavailable), InputCause::portal_failed);
    EXPECT_EQ(file_text(state.token_file()), "fake-token-3");

    // A token the portal hands out that is no plain short text is not written.
    bus.set_start_response(0);
    bus.set_issued_token("two\nlines");
    run(InputState::ready);
    EXPECT_EQ(file_text(state.token_file()), std::nullopt);
}

// Whatever sits at the token's place, only a plain short token in a file of the user's own is
// presented, and nothing is written through a link planted there.
TEST_F(RemoteDesktopTest, OnlyAPlainTokenIsPresentedAndNoPlantedLinkIsFollowed) {
    bus.start_portal();
    enum class Plant { file, link_to_file, fifo, folder_link };
    const struct {
        const char* name;
        Plant plant;
        std::string content;
        std::string presented;
    } cases[] = {
        {"a token with the newline an editor leaves", Plant::file, "tok-A\n", "tok-A"},
        {"white space inside", Plant::file, "tok A", "-"},
        {"a control character", Plant::file, std::string("tok\x01"), "-"},
        {"two lines", Plant::file, "tok-A\ntok-B", "-"},
        {"longer than any token", Plant::file, std::string(600, 'a'), "-"},
        {"empty", Plant::file, "", "-"},
        {"a link to a file that holds a token", Plant::link_to_file, "tok-L", "-"},
        {"a FIFO", Plant::fifo, "", "-"},
        {"the folder a link to another", Plant::folder_link, "tok-D", "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateFolder state;
        const std::string elsewhere = state.root() + "/elsewhere";
        std::filesystem::create_directories(elsewhere);
        if (c.plant != Plant::folder_link)
            std::filesystem::create_directories(state.folder());
        switch (c.plant) {
            case Plant::file:
                std::ofstream(state.token_file(), std::ios::binary) << c.content;
                break;
            case Plant::link_to_file:
                std::ofstream(elsewhere + "/remote-desktop-token") << c.content;
                ASSERT_EQ(symlink((elsewhere + "/remote-desktop-token").c_str(),
                                  state.token_file().c_str()),
                          0);
                break;
            case Plant::fifo:
                ASSERT_EQ(mkfifo(state.token_file().c_str(), 0600), 0);
                break;
            case Plant::folder_link:
                std::ofstream(elsewhere + "/remote-desktop-token") << c.content;
                ASSERT_EQ(symlink(elsewhere.c_str(), state.folder().c_str()), 0);
                break;
        }
        auto session = make(state.token_file());
        session->open();
        ASSERT_TRUE(becomes(*session, InputState::ready));
        session->close();
        EXPECT_EQ(presented_token(bus), c.presented);
        if (c.plant == Plant::link_to_file || c.plant == Plant::folder_link) {
            EXPECT_EQ(file_text(elsewhere + "/remote-desktop-token"), c.content)
                << "written through the link";
        }
        if (c.plant != Plant::folder_link) {
            // The new token replaced whatever was there, as a file of its own.
            EXPECT_EQ(mode_of(state.token_file()), S_IFREG | 0600);
        }
    }
}

}  // namespace
