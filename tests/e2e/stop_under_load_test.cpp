// F6 after a long run at the shortest delay, on targets that take fewer actions than the worker
// could make: a page in Chromium, which counts its mousedown and keydown events, and the
// program's own pin glyph. Such a target freezes the pointer while it catches up, and every
// action made meanwhile waits inside the server; unbounded, that queue still reached the target
// for seconds after F6. The witness records, in the server's order, the F6 key event and every
// action delivered; after F6 at most the one action already under way may follow.

#include <X11/keysym.h>
#include <fcntl.h>
#include <stdlib.h>

#include <fstream>

#include "app_session.h"

namespace e2e {
namespace {

using testsupport::InputEvent;

// Long enough for the queue behind a busy target to grow as it did for users (over a thousand
// late clicks after 30 s); fixed, so every run, in CI and by hand, loads the target alike.
constexpr int kRunSeconds = 30;

// The page counts in its title as well, a few times a second, so the test sees it load and
// react; the text area takes the typing. F6 is the browser's own key for moving the focus
// between panes: the page keeps it.
constexpr const char* kPage = R"(<!doctype html>
<html><head><title>stop target</title>
<style>body { margin: 0; background: #ddd } textarea { width: 95%; height: 80vh }</style>
</head><body><textarea id="text" autofocus></textarea><script>
let downs = 0, keys = 0;
addEventListener('mousedown', () => ++downs);
addEventListener('keydown', (e) => { ++keys; if (e.key === 'F6') e.preventDefault(); });
setInterval(() => { document.title = 'stop target ' + downs + ' ' + keys; }, 250);
</script></body></html>
)";

// Like spawn(), with the output thrown away: Chromium reports on every missing system service.
pid_t spawn_quiet(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class StopUnderLoadTest : public AppTest {
protected:
    void TearDown() override {
        AppTest::TearDown();
        if (!folder_.empty())
            run("rm -rf '" + folder_ + "'");
    }

    // Debian's Chromium as a real window on the test's server, beside the program, showing the
    // counting page; returns where the page is on the screen.
    std::optional<Geometry> start_chromium() {
        char folder[] = "/tmp/velmora-stop-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return std::nullopt;
        folder_ = folder;
        std::ofstream(folder_ + "/page.html") << kPage;
        const pid_t pid = spawn_quiet(
            {"chromium", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + folder_ + "/profile", "--window-position=600,100",
             "--window-size=500,500", "--app=file://" + folder_ + "/page.html"});
        spawned_.push_back(pid);
        if (pid <= 0)
            return std::nullopt;
        // The first count in the title: the page has loaded and runs its script.
        std::string window;
        witness_.wait_for(
            [&] {
                window =
                    run("xdotool search --onlyvisible --name '^stop target [0-9]' "
                        "2>/dev/null | head -n 1");
                return !window.empty();
            },
            60s);
        if (window.empty())
            return std::nullopt;
        return geometry(window);
    }

    static void point_at_middle(const Geometry& g) {
        move_pointer(g.x + g.width / 2, g.y + g.height / 2);
    }

    void set_fastest_delay() {
        click_face(kDelayEntry[0], kDelayEntry[1]);
        key("ctrl+a");
        type("0.001");
    }

    // Starts the clicking (or typing) with F6, lets it run, stops it with F6 and returns how
    // many actions the server delivered after the F6 key event.
    int delivered_after_f6(bool keys) {
        const auto is_action = [keys](const InputEvent& event) {
            return keys ? event.kind == InputEvent::Kind::key && event.keysym == XK_e
                        : event.kind == InputEvent::Kind::button && event.detail == 1;
        };
        const auto actions = [&] {
            const auto events = witness_.events();
            return std::count_if(events.begin(), events.end(), is_action);
        };
        witness_.reset();
        key("F6");
        EXPECT_TRUE(witness_.wait_for([&] { return actions() >= 100; })) << "F6 must start it";
        std::this_thread::sleep_for(std::chrono::seconds(kRunSeconds));  // the load itself
        const auto during = actions();
        key("F6");
        // Quiet for a second: whatever the server still held has come out.
        std::size_t seen = 0;
        auto last_change = std::chrono::steady_clock::now();
        EXPECT_TRUE(witness_.wait_for(
            [&] {
                const std::size_t now_seen = witness_.events().size();
                if (now_seen != seen) {
                    seen = now_seen;
                    last_change = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - last_change >= 1s;
            },
            60s))
            << "the actions must cease";
        witness_.sync();
        const auto events = witness_.events();
        const auto f6 = std::find_if(events.rbegin(), events.rend(), [](const InputEvent& e) {
            return e.kind == InputEvent::Kind::key && e.keysym == XK_F6;
        });
        EXPECT_NE(f6, events.rend()) << "the witness missed the F6 that stops it";
        const int after = static_cast<int>(std::count_if(events.rbegin(), f6, is_action));
        std::printf("[ stop     ] %ld actions in %d s, %d after the F6 key event\n",
                    static_cast<long>(during), kRunSeconds, after);
        return after;
    }

    // The status square's background: the input colour for READY, the accent for RUNNING.
    bool shows_ready() {
        return witness_.wait_for(
            [&] {
                return pixel_is(kStatusBox[0], kStatusBox[1], {0x1d, 0x29, 0x33});
            },
            2s);
    }

    std::string folder_;
};

TEST_F(StopUnderLoadTest, ClickingAPageInChromiumStopsAtF6) {
    set_fastest_delay();
    const auto page = start_chromium();
    ASSERT_TRUE(page) << "Chromium did not show the page";
    point_at_middle(*page);
    EXPECT_LE(delivered_after_f6(false), 1) << "only a click already under way may land";
    EXPECT_TRUE(shows_ready());
}

TEST_F(StopUnderLoadTest, ClickingThePinGlyphStopsAtF6) {
    set_fastest_delay();
    ASSERT_TRUE(move_pointer(origin_x_ + kPinGlyph[0], origin_y_ + kPinGlyph[1]));
    EXPECT_LE(delivered_after_f6(false), 1) << "only a click already under way may land";
    EXPECT_TRUE(shows_ready());
}

TEST_F(StopUnderLoadTest, TypingIntoAPageInChromiumStopsAtF6) {
    set_fastest_delay();
    click_face(kTabKeyboard[0], kTabKeyboard[1]);
    const auto page = start_chromium();
    ASSERT_TRUE(page) << "Chromium did not show the page";
    point_at_middle(*page);
    run("xdotool click 1");  // the focus, to the page's text area
    EXPECT_LE(delivered_after_f6(true), 1) << "only a key press already under way may land";
    EXPECT_TRUE(shows_ready());
}

}  // namespace
}  // namespace e2e
