// Finding and closing a running copy among the X server's windows.

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/x11/shell_x11.h"
#include "support/display.h"
#include "x_client.h"

extern char** environ;

namespace {

using platform::RunningCopy;
using platform::x11::WindowSource;

// Has to equal the default title in xtest::WindowProps, as windows made with default properties
// are expected to match.
constexpr const char* kTitle = "Auto Clicker";

class X11Shell : public testing::Test {
protected:
    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        display_ = xtest::open();
        ASSERT_TRUE(display_);
        connection_ = xcb_connect(nullptr, nullptr);
        // xcb_connect returns a non-null object even when it fails, so a null check would not
        // notice the failure.
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    }

    // googletest runs this even when SetUp stopped early, hence the checks for a child and a
    // connection that may not exist.
    void TearDown() override {
        if (xmessage_ > 0) {
            kill(xmessage_, SIGTERM);
            waitpid(xmessage_, nullptr, 0);
        }
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    Display* display() const { return display_.get(); }
    Window root() const { return DefaultRootWindow(display_.get()); }

    // A stand-in for the root window, so that a test controls exactly what it lists.
    Window fake_root() { return XCreateSimpleWindow(display(), root(), 0, 0, 100, 100, 0, 0, 0); }

    void set_client_list(Window fake, const std::vector<Window>& windows) {
        // Xlib takes format 32 data as an array of unsigned long, even where long has 64 bits;
        // packed 32-bit ids would be misread there.
        std::vector<unsigned long> ids(windows.begin(), windows.end());
        XChangeProperty(display(), fake, XInternAtom(display(), "_NET_CLIENT_LIST", False),
                        XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(ids.data()),
                        static_cast<int>(ids.size()));
        // Requests on two connections have no order between them, so the property must have
        // reached the server before xcb reads it.
        XSync(display(), False);
    }

    // An id that named a window a moment ago: the window vanished mid-query.
    Window vanished_window() {
        const Window gone = XCreateSimpleWindow(display(), root(), 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow(display(), gone);
        XSync(display(), False);
        return gone;
    }

    std::optional<Window> find(Window in_root, WindowSource source) {
        XSync(display(), False);
        const auto found = platform::x11::find_running_copy(
            connection_, static_cast<xcb_window_t>(in_root), kTitle, source);
        if (!found) {
            return std::nullopt;
        }
        return Window{*found};
    }

    // Whether `window` is among the clients, as the window manager lists them (or, with none
    // running, as the window tree holds them).
    bool listed(Window window) {
        const auto clients = platform::x11::client_windows(
            connection_, static_cast<xcb_window_t>(root()), WindowSource::automatic);
        return std::find(clients.begin(), clients.end(), window) != clients.end();
    }

    // Starts another program with a window titled like ours and waits until it is listed.
    Window spawn_xmessage() {
        const char* argv[] = {"xmessage", "-title", kTitle, "hello", nullptr};
        if (posix_spawnp(&xmessage_, "xmessage", nullptr, nullptr, const_cast<char**>(argv),
                         environ) != 0) {
            // posix_spawnp reports failure by its return value and leaves the pid unspecified; 0
            // keeps TearDown from signalling an unrelated process.
            xmessage_ = 0;
            return None;
        }
        Window found = None;
        // Polls until a listed window has the class Xmessage; the title cannot tell it from ours.
        // If the deadline passes first, the result stays None and the caller has to check for it.
        xtest::eventually([&] {
            for (const xcb_window_t window : platform::x11::client_windows(
                     connection_, static_cast<xcb_window_t>(root()), WindowSource::automatic)) {
                XClassHint hint{};
                // Gives 0 for a window without WM_CLASS. On success the caller owns both strings,
                // so they are freed whether or not the class matches.
                if (XGetClassHint(display(), window, &hint) != 0) {
                    const bool is_xmessage = std::string(hint.res_class) == "Xmessage";
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                    if (is_xmessage) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        });
        return found;
    }

    bool xmessage_running() const {
        // With WNOHANG, waitpid gives 0 while the child is still running; once it has ended, the
        // call returns its pid instead and reaps it.
        return xmessage_ > 0 && waitpid(xmessage_, nullptr, WNOHANG) == 0;
    }

    // Whether `window` received the close request, waiting for it up to the deadline.
    bool received_close_request(Window window) {
        const Atom protocols = XInternAtom(display(), "WM_PROTOCOLS", False);
        const Atom delete_window = XInternAtom(display(), "WM_DELETE_WINDOW", False);
        return xtest::eventually([&] {
            XEvent event;
            // Does not block, and removes each event it returns: other client messages to this
            // window are dropped, and an empty queue leads to the next try.
            while (XCheckTypedWindowEvent(display(), window, ClientMessage, &event)) {
                // A close request is a WM_PROTOCOLS message whose first data word is
                // WM_DELETE_WINDOW; the type alone would also accept other protocols, such as a
                // ping.
                if (event.xclient.message_type == protocols &&
                    static_cast<Atom>(event.xclient.data.l[0]) == delete_window) {
                    return true;
                }
            }
            return false;
        });
    }

    xtest::DisplayPtr display_;
    xcb_connection_t* connection_ = nullptr;
    pid_t xmessage_ = 0;
};

// One variation of a window: props overrides some defaults, and matches tells whether the result
// must still count as a running copy.
struct Candidate {
    const char* label;
    xtest::WindowProps props;
    bool matches;
};

void PrintTo(const Candidate& c, std::ostream* os) {
    *os << c.label;
}

class X11ShellCandidates : public X11Shell, public testing::WithParamInterface<Candidate> {};

// Each candidate alone under a stand-in root, listed both ways.
TEST_P(X11ShellCandidates, MatchesTitleAndClassOnly) {
    const Candidate& c = GetParam();
    const Window fake = fake_root();
    // A copy, because the parameter is const and the parent window exists only once the test runs.
    xtest::WindowProps props = c.props;
    props.parent = fake;
    const Window window = xtest::make_window(display(), props);
    set_client_list(fake, {window});
    const std::optional<Window> expected = c.matches ? std::optional<Window>(window) : std::nullopt;
    EXPECT_EQ(find(fake, WindowSource::client_list), expected);
    EXPECT_EQ(find(fake, WindowSource::window_tree), expected);
}

// The class may differ in the case of its first letter, and our name as the instance does not make
// up for a foreign class. The title must match in full: both "Auto Clicker 2" and "Auto" fail.
INSTANTIATE_TEST_SUITE_P(
    Windows, X11ShellCandidates,
    testing::Values(Candidate{"ours", {}, true},
                    Candidate{"class_capitalised", {.wm_class = "Velmora-clicks"}, true},
                    Candidate{"title_in_wm_name_only", {.net_wm_name = false}, true},
                    Candidate{
                        "other_program", {.instance = "xmessage", .wm_class = "Xmessage"}, false},
                    Candidate{"our_name_as_instance_only", {.wm_class = "Other"}, false},
                    Candidate{"no_wm_class", {.wm_class = ""}, false},
                    Candidate{"other_title", {.title = "Auto Clicker 2"}, false},
                    Candidate{"title_prefix", {.title = "Auto"}, false},
                    Candidate{"title_case_differs", {.title = "auto clicker"}, false}),
    [](const testing::TestParamInfo<Candidate>& info) { return std::string(info.param.label); });

TEST_F(X11Shell, ClientListPicksTheFirstOfOursAndSkipsVanishedWindows) {
    const Window fake = fake_root();
    const Window other = xtest::make_window(
        display(), {.instance = "xmessage", .wm_class = "Xmessage", .parent = fake});
    const Window first = xtest::make_window(display(), {.parent = fake});
    const Window second = xtest::make_window(display(), {.parent = fake});
    // The vanished window stands first, so its failed query has to be passed over before the
    // search can reach ours.
    set_client_list(fake, {vanished_window(), other, first, second});
    EXPECT_EQ(find(fake, WindowSource::client_list), first);
    set_client_list(fake, {vanished_window(), other});
    EXPECT_EQ(find(fake, WindowSource::client_list), std::nullopt);
}

TEST_F(X11Shell, WindowTreeLooksInsideFramesAndServesWhenNoListIsKept) {
    const Window fake = fake_root();
    // A reparenting window manager's frame: no WM_CLASS, the client inside.
    const Window frame = XCreateSimpleWindow(display(), fake, 0, 0, 300, 300, 0, 0, 0);
    XMapWindow(display(), frame);
    const Window framed = xtest::make_window(display(), {.parent = frame});
    const Window bare = xtest::make_window(display(), {.parent = fake});
    // The frame itself is not reported, just the client in it. X lists children from the bottom of
    // the stack up, and the frame was created before bare, so framed comes first and is the one
    // that find returns.
    EXPECT_EQ(platform::x11::client_windows(connection_, static_cast<xcb_window_t>(fake),
                                            WindowSource::window_tree),
              (std::vector<xcb_window_t>{static_cast<xcb_window_t>(framed),
                                         static_cast<xcb_window_t>(bare)}));
    EXPECT_EQ(find(fake, WindowSource::window_tree), framed);
    // No _NET_CLIENT_LIST on this root: the list finds nothing, the automatic choice falls back.
    EXPECT_EQ(find(fake, WindowSource::client_list), std::nullopt);
    EXPECT_EQ(find(fake, WindowSource::automatic), framed);
}

TEST_F(X11Shell, OnTheRealRootEverySourceFindsARunningCopy) {
    const Window ours = xtest::make_window(display(), {});
    // A window manager lists new windows at its own pace, so a search made at once could miss
    // ours.
    ASSERT_TRUE(xtest::eventually([&] { return listed(ours); }));
    EXPECT_EQ(find(root(), WindowSource::window_tree), ours);
    EXPECT_EQ(find(root(), WindowSource::automatic), ours);
    const bool window_manager_lists =
        !platform::x11::client_windows(connection_, static_cast<xcb_window_t>(root()),
                                       WindowSource::client_list)
             .empty();
    // Without a window manager to keep it, the list is empty and this source has nothing to find.
    if (window_manager_lists) {
        EXPECT_EQ(find(root(), WindowSource::client_list), ours);
    }
}

TEST_F(X11Shell, AnotherProgramWithOurTitleIsLeftAlone) {
    const Window xmessage = spawn_xmessage();
    ASSERT_NE(xmessage, None) << "xmessage did not start";
    EXPECT_EQ(platform::close_running_copy(kTitle), RunningCopy::none);

    const Window ours = xtest::make_window(display(), {});
    ASSERT_TRUE(xtest::eventually([&] { return listed(ours); }));
    // xmessage comes first in the list, and still only ours is asked.
    EXPECT_EQ(platform::close_running_copy(kTitle), RunningCopy::asked);
    EXPECT_TRUE(received_close_request(ours));
    EXPECT_TRUE(xmessage_running());
    EXPECT_TRUE(listed(xmessage));
}

TEST_F(X11Shell, NothingToCloseWhenNoCopyRuns) {
    EXPECT_EQ(platform::close_running_copy("A title no window has"), RunningCopy::none);
}

TEST(X11ShellWithoutServer, UnreachableDisplayMeansNoCopy) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved ? saved : "";
    setenv("DISPLAY", ":5999", 1);
    const RunningCopy found = platform::close_running_copy(kTitle);
    if (saved) {
        setenv("DISPLAY", previous.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    EXPECT_EQ(found, RunningCopy::none);
}

}  // namespace
