// Bounded soak: the program clicking as fast as it can, onto its own face, while the hotkey
// comes from outside at random moments. Afterwards it must still answer, stop at one F6 and
// hold its memory. VELMORA_SOAK_SECONDS shortens or lengthens the run (60 by default).

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>

#include "app_session.h"

namespace e2e {
namespace {

// Resident memory of `pid` in KiB, from /proc.
long rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

int soak_seconds() {
    const char* text = std::getenv("VELMORA_SOAK_SECONDS");
    const int seconds = text ? std::atoi(text) : 60;
    return seconds > 0 ? seconds : 60;
}

// The windows that the window manager manages (its client list): a stray window of the
// program's would show up here. A walk of the whole tree races with windows that Qt makes and
// destroys for itself and fails on the first that vanishes under it.
std::size_t managed_windows() {
    const std::string list = run("xprop -root _NET_CLIENT_LIST");
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) +
           (list.find("0x") == std::string::npos ? 0 : 1);
}

class SoakTest : public AppTest {
protected:
    void SetUp() override {
        // Freed memory that AddressSanitizer holds back would read as growth.
        setenv("ASAN_OPTIONS", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0", 1);
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        unsetenv("ASAN_OPTIONS");
    }
    void move_to(const int (&spot)[2]) const {
        run("xdotool mousemove " + std::to_string(origin_x_ + spot[0]) + " " +
            std::to_string(origin_y_ + spot[1]));
    }
};

TEST_F(SoakTest, ClickingItsOwnFaceWithF6AtRandomMomentsLeavesItAliveStoppableAndLean) {
    // Delay 0.001, then clicks on the face: pin glyph, tab, hotkey button, delay field.
    click_face(kDelayEntry[0], kDelayEntry[1]);
    key("ctrl+a");
    type("0.001");
    move_to(kTabMouseL);
    key("F6");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 100; }));

    const int seconds = soak_seconds();
    // The first seconds fill caches and pools; growth is counted from after them.
    std::this_thread::sleep_for(3s);  // warm-up under load, not a synchronisation
    const long before = rss_kib(app_);
    ASSERT_GT(before, 0);

    const int* spots[] = {kPinGlyph, kTabMouseL, kHotkeyButton, kDelayEntry, kTabMouseL};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> phase_ms(0, 99);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::seconds(seconds);
    auto tick = start;
    int f6_sent = 0;
    std::size_t spot = 0;
    while (std::chrono::steady_clock::now() < end) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::size_t want = std::min<std::size_t>(
            std::size(spots) - 1,
            static_cast<std::size_t>(elapsed * std::size(spots) / std::chrono::seconds(seconds)));
        if (want != spot || f6_sent == 0) {
            spot = want;
            const int* at = spots[spot];
            run("xdotool mousemove " + std::to_string(origin_x_ + at[0]) + " " +
                std::to_string(origin_y_ + at[1]));
        }
        std::this_thread::sleep_until(tick + std::chrono::milliseconds(phase_ms(random)));
        key("F6");
        ++f6_sent;
        tick += 100ms;
        std::this_thread::sleep_until(tick);
    }
    ASSERT_EQ(waitpid(app_, nullptr, WNOHANG), 0) << "the program died during the soak";
    const long after = rss_kib(app_);

    // Off the face: make sure it runs, then one F6 must stop it for good.
    target_->point_and_focus();
    witness_.reset();
    if (!witness_.wait_for([&] { return witness_.button_presses(1) >= 5; }, 500ms)) {
        key("F6");
        ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 5; }))
            << "F6 after the soak must start the clicks";
    }
    key("F6");
    EXPECT_TRUE(becomes_quiet(1, 500ms)) << "one F6 must stop it";
    const int at_stop = presses(1);
    EXPECT_FALSE(witness_.wait_for([&] { return witness_.button_presses(1) > at_stop; }, 1s))
        << "no click may follow the stop";

    std::printf("[ soak     ] %d s, %d F6 presses, RSS %ld KiB before, %ld KiB after\n", seconds,
                f6_sent, before, after);
    EXPECT_LT(after - before, 2048) << "resident memory grew by 2 MB or more";
}

TEST_F(SoakTest, AThousandPinTogglesLeaveNoGrowthAndNoStrayWindow) {
    const std::size_t windows_before = managed_windows();
    // Warm-up toggles: the first ones create what later ones reuse. (mousemove --sync would
    // wait for ever on a move to where the pointer already is.)
    move_to(kPinGlyph);
    run("xdotool click --repeat 20 --delay 5 1");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 20; }));
    const long before = rss_kib(app_);
    // 1000 toggles end pinned again, as it started.
    run("xdotool click --repeat 1000 --delay 1 1");
    ASSERT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 1020; }, 20s));
    // A toggle switches on-top in place on the same native window; still exactly one window
    // may bear the title, whichever it is.
    ASSERT_TRUE(witness_.wait_for([] { return windows_titled("Auto Clicker").size() == 1; }));
    const long after = rss_kib(app_);
    ASSERT_EQ(waitpid(app_, nullptr, WNOHANG), 0);
    // The window manager updates its client list in its own time.
    std::size_t windows_after = 0;
    witness_.wait_for([&] { return (windows_after = managed_windows()) == windows_before; });
    std::printf(
        "[ pin      ] RSS %ld KiB before, %ld KiB after; %zu managed windows before, %zu "
        "after\n",
        before, after, windows_before, windows_after);
    EXPECT_EQ(windows_after, windows_before) << "a toggle left a window behind or lost one";
    EXPECT_EQ(windows_titled("Auto Clicker").size(), 1u);
    EXPECT_LT(after - before, 2048);
}

}  // namespace
}  // namespace e2e
