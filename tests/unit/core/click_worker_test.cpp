#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "clicking/click_worker.h"
#include "clicking/delay_text.h"
#include "platform/fake/fake_input.h"

namespace {

using clicking::Mode;
using platform::fake::Action;
using Actions = std::vector<Action>;

// Records each requested duration; `during` runs inside a sleep, where the UI thread would
// change things in the real program.
class ScriptedSleeper final : public clicking::Sleeper {
public:
    bool sleep(double seconds, const std::atomic<bool>& stop) override {
        requests.push_back(seconds);
        if (during)
            during(requests.size());
        return !stop;
    }

    std::vector<double> requests;
    std::function<void(std::size_t sleep_number)> during;
};

class ClickWorker : public ::testing::Test {
protected:
    void TearDown() override {
        if (worker_.joinable())
            shut_down();
    }

    bool cycle() { return clicking::run_click_cycle(inputs, mouse, keyboard, sleeper); }
    void cycles(int count) {
        for (int i = 0; i < count; ++i)
            cycle();
    }

    // The UI thread's side: every write of `running` is followed by a notify.
    void set_running(bool on) {
        running = on;
        run_signal.notify();
    }

    // The loop on its own thread, as the record runs it. The sleeper's records may be read
    // once the worker is seen blocked: waiting() passes through the signal's mutex.
    void start_worker() {
        worker_ =
            std::thread([this] { clicking::run_click_loop(inputs, mouse, keyboard, sleeper); });
    }
    static bool wait_until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool idle() const {
        return wait_until([this] { return run_signal.waiting() == 1; });
    }
    void shut_down() {
        {
            std::lock_guard lock(action_mutex);
            stop = true;
        }
        run_signal.notify();
        worker_.join();
    }

    std::atomic<bool> running{true};
    std::atomic<Mode> mode{Mode::mouse_left};
    clicking::GuardedText delay_text{"0.1"};
    clicking::GuardedText key_text{"e"};
    std::atomic<bool> stop{false};
    std::mutex action_mutex;
    clicking::RunSignal run_signal;
    std::atomic<int> toggles_pending{0};
    clicking::WorkerInputs inputs{running, mode,         delay_text, key_text,
                                  stop,    action_mutex, run_signal, toggles_pending};

    platform::fake::ActionLog log;
    platform::fake::FakeMouse mouse{log};
    platform::fake::FakeKeyboard keyboard{log};
    ScriptedSleeper sleeper;

private:
    std::thread worker_;
};

// Idle, the worker neither sleeps nor polls: it blocks until the toggle's notify, and its first
// action comes before any sleep.
TEST_F(ClickWorker, TurningOnWhileIdleActsAtOnce) {
    running = false;
    std::size_t actions_at_first_sleep = 0;
    sleeper.during = [&](std::size_t n) {
        if (n == 1) {
            actions_at_first_sleep = log.snapshot().size();
            set_running(false);
        }
    };
    start_worker();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(sleeper.requests.empty());
    EXPECT_TRUE(log.snapshot().empty());

    set_running(true);
    ASSERT_TRUE(wait_until([this] { return !log.snapshot().empty(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(actions_at_first_sleep, 1u);
    EXPECT_EQ(sleeper.requests, std::vector<double>{0.1});
    EXPECT_EQ(log.snapshot(), Actions{"click left"});
}

// The record stops the worker with `stop` and a notify; an idle worker must wake for it.
TEST_F(ClickWorker, ShutdownWakesTheIdleWorkerWithoutAnAction) {
    running = false;
    start_worker();
    ASSERT_TRUE(idle());
    {
        std::lock_guard lock(action_mutex);
        stop = true;
    }
    run_signal.notify();
    EXPECT_TRUE(wait_until([this] { return run_signal.waiting() == 0; }));
    EXPECT_TRUE(log.snapshot().empty());
    EXPECT_TRUE(sleeper.requests.empty());
}

TEST_F(ClickWorker, StopEndsTheLoopBeforeAnyAction) {
    stop = true;
    EXPECT_FALSE(cycle());
    running = false;
    EXPECT_FALSE(cycle());
    EXPECT_TRUE(sleeper.requests.empty());
    EXPECT_TRUE(log.snapshot().empty());
}

TEST_F(ClickWorker, LoopRunsUntilStoppedInASleep) {
    sleeper.during = [this](std::size_t n) {
        if (n == 3)
            stop = true;
    };
    clicking::run_click_loop(inputs, mouse, keyboard, sleeper);
    EXPECT_EQ(log.snapshot(), (Actions{"click left", "click left", "click left"}));
    EXPECT_EQ(sleeper.requests.size(), 3u);
}

TEST_F(ClickWorker, EachModeDoesItsOneAction) {
    struct Case {
        Mode mode;
        std::string key_text;
        Actions expected;
    };
    const std::vector<Case> cases = {
        {Mode::mouse_left, "e", {"click left"}},
        {Mode::mouse_right, "e", {"click right"}},
        {Mode::mouse_left, "", {"click left"}},
        {Mode::keyboard, "e", {"press e", "release e"}},
        {Mode::keyboard, "abc", {"press a", "release a"}},
        {Mode::keyboard, " e", {"press  ", "release  "}},
        {Mode::keyboard, "E", {"press E", "release E"}},
        {Mode::keyboard, "\u00df", {"press \u00df", "release \u00df"}},
        {Mode::keyboard, "\U0001f600x", {"press \U0001f600", "release \U0001f600"}},
        {Mode::keyboard, "", {}},
        // Only the first code point counts, whatever it is: the backend decides how to type it.
        {Mode::keyboard, "e\u0301", {"press e", "release e"}},
        {Mode::keyboard, "\u0301e", {"press \u0301", "release \u0301"}},  // combining mark
        {Mode::keyboard, "\u05d0\u05d1", {"press \u05d0", "release \u05d0"}},
        {Mode::keyboard, "\u200fa", {"press \u200f", "release \u200f"}},  // right-to-left mark
        {Mode::keyboard, "\t", {"press \t", "release \t"}},
        {Mode::keyboard, "\x7f", {"press \x7f", "release \x7f"}},
        {Mode::keyboard, "\ue000", {"press \ue000", "release \ue000"}},  // on no layout
        {Mode::keyboard, "\U0001f44d\U0001f3fd", {"press \U0001f44d", "release \U0001f44d"}},
        // Malformed bytes are skipped, never typed and never fatal.
        {Mode::keyboard, "\xffq", {"press q", "release q"}},
        {Mode::keyboard, "\xc0\x80z", {"press z", "release z"}},
        {Mode::keyboard, "\xed\xa0\x80y", {"press y", "release y"}},
        {Mode::keyboard, "\xe2\x82", {}},
        {Mode::keyboard, "\xff", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::string(clicking::mode_name(c.mode)) + ", key text \"" +
                     c.key_text + "\"");
        mode = c.mode;
        key_text.set(c.key_text);
        sleeper.requests.clear();
        EXPECT_TRUE(cycle());
        EXPECT_EQ(log.take(), c.expected);
        // The sleep follows every action, also when there was nothing to press.
        EXPECT_EQ(sleeper.requests, std::vector<double>{0.1});
    }
}

TEST_F(ClickWorker, SleepFollowsTheDelayTextOfEachCycle) {
    // Erasing "0.1" to type "0.25" passes through "0." and the empty text.
    const std::vector<std::string> edits = {"0.", "", "0.25", "-inf", "nan", "1e-9", "abc"};
    sleeper.during = [&](std::size_t n) {
        if (n <= edits.size())
            delay_text.set(edits[n - 1]);
    };
    cycles(8);
    EXPECT_EQ(sleeper.requests,
              (std::vector<double>{0.1, 0.001, 0.1, 0.25, 0.001, 0.001, 0.001, 0.1}));
    EXPECT_EQ(log.snapshot().size(), 8u);
}

TEST_F(ClickWorker, ModeChangeTakesEffectFromTheNextCycle) {
    sleeper.during = [this](std::size_t n) {
        if (n == 1)
            mode = Mode::keyboard;
        if (n == 2)
            mode = Mode::mouse_right;
    };
    cycles(3);
    EXPECT_EQ(log.snapshot(), (Actions{"click left", "press e", "release e", "click right"}));
}

TEST_F(ClickWorker, TurningOffMidSleepFinishesThatSleepThenIdles) {
    delay_text.set("60");
    sleeper.during = [this](std::size_t n) {
        if (n == 1 || n == 2)
            set_running(false);
    };
    start_worker();
    ASSERT_TRUE(idle());
    EXPECT_EQ(log.snapshot(), Actions{"click left"});
    EXPECT_EQ(sleeper.requests, std::vector<double>{60.0});
    // On again: the next action comes at once, not after a pause.
    set_running(true);
    ASSERT_TRUE(wait_until([this] { return log.snapshot().size() == 2; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(sleeper.requests, (std::vector<double>{60.0, 60.0}));
}

// The toggle's notify reaches no one while the worker sleeps, and the sleep is not cut short:
// the rhythm is kept.
TEST_F(ClickWorker, OffAndOnWithinOneSleepGoesUnnoticed) {
    delay_text.set("60");
    sleeper.during = [this](std::size_t n) {
        if (n == 1) {
            set_running(false);
            set_running(true);
        }
    };
    cycles(2);
    EXPECT_EQ(log.snapshot(), (Actions{"click left", "click left"}));
    EXPECT_EQ(sleeper.requests, (std::vector<double>{60.0, 60.0}));
}

// The worker's bound on actions in flight: after the delay's sleep it waits until the system
// has delivered the action, and only then looks at `running` again. A stop that comes while
// the system is still holding the action (here: during the wait) lets no further action out.
TEST_F(ClickWorker, EachActionIsFollowedBySleepThenDeliveryThenTheRunCheck) {
    struct Case {
        Mode mode;
        Actions expected;
    };
    const std::vector<Case> cases = {
        {Mode::mouse_left, {"click left", "sleep", "delivered by mouse", "read by keyboard"}},
        {Mode::mouse_right, {"click right", "sleep", "delivered by mouse", "read by keyboard"}},
        {Mode::keyboard,
         {"press e", "release e", "sleep", "delivered by keyboard", "read by mouse"}},
    };
    sleeper.during = [this](std::size_t) { log.add("sleep"); };
    // The idle controller is only read (a zero timeout), so its connection does not fill up.
    auto delivered_by = [&](const char* who) {
        return [&, who](std::chrono::milliseconds timeout) {
            if (timeout == std::chrono::milliseconds(0)) {
                log.add(std::string("read by ") + who);
                return true;
            }
            EXPECT_EQ(timeout, clicking::kDeliveryTimeout);
            log.add(std::string("delivered by ") + who);
            set_running(false);  // the hotkey, while the system still held the action
            return true;
        };
    };
    mouse.on_await = delivered_by("mouse");
    keyboard.on_await = delivered_by("keyboard");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(clicking::mode_name(c.mode)));
        mode = c.mode;
        set_running(true);
        start_worker();
        ASSERT_TRUE(idle());
        EXPECT_EQ(log.take(), c.expected);
        shut_down();
        stop = false;
    }
}

// A system that never reports (or a target frozen for long) slows the worker to one action per
// timeout but does not stop it; a stop during the wait ends the loop without another action.
TEST_F(ClickWorker, UndeliveredActionsAreWrittenOffAndStopCutsTheWaitShort) {
    int waits = 0;
    mouse.on_await = [&](std::chrono::milliseconds timeout) {
        if (timeout > std::chrono::milliseconds(0) && ++waits == 3)
            stop = true;
        return false;
    };
    clicking::run_click_loop(inputs, mouse, keyboard, sleeper);
    EXPECT_EQ(log.snapshot(), (Actions{"click left", "click left", "click left"}));
    EXPECT_EQ(sleeper.requests.size(), 3u);
}

// The hotkey reaches the listener before the UI thread gets to flip `running`. Meanwhile the
// worker must make no action, though `running` still reads true: it waits for the toggle.
TEST_F(ClickWorker, APendingToggleHoldsTheNextActionUntilTheToggleIsMade) {
    sleeper.during = [this](std::size_t n) {
        if (n == 1)
            ++toggles_pending;  // the listener saw the hotkey; the posted toggle has not run
    };
    start_worker();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(running);
    EXPECT_EQ(log.snapshot(), Actions{"click left"});

    // The UI thread makes the toggle: off, and still no further action.
    running = false;
    --toggles_pending;
    run_signal.notify();
    ASSERT_TRUE(wait_until([this] { return run_signal.waiting() == 1 && !toggles_pending; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(log.snapshot(), Actions{"click left"});
    EXPECT_EQ(sleeper.requests.size(), 1u);

    // The next toggle turns it on, and the actions go on at once.
    set_running(true);
    EXPECT_TRUE(wait_until([this] { return log.snapshot().size() >= 2; }));
}

class ThrowingMouse final : public platform::MouseController {
public:
    void click(platform::MouseButton) override { throw std::runtime_error("no display"); }
};

TEST_F(ClickWorker, FailingActionStillSleepsAndKeepsRunning) {
    ThrowingMouse broken;
    EXPECT_TRUE(clicking::run_click_cycle(inputs, broken, keyboard, sleeper));
    EXPECT_EQ(sleeper.requests, std::vector<double>{0.1});
}

// The shutdown contract: once `stop` is set while holding action_mutex, no action starts,
// even with a worker that is mid-cycle on another thread.
TEST(ClickWorkerShutdown, NoActionAfterStopUnderTheActionMutex) {
    std::atomic<bool> running{true};
    std::atomic<Mode> mode{Mode::mouse_left};
    clicking::GuardedText delay_text{"0"};
    clicking::GuardedText key_text{"e"};
    std::atomic<bool> stop{false};
    std::mutex action_mutex;
    clicking::RunSignal run_signal;
    std::atomic<int> toggles_pending{0};
    const clicking::WorkerInputs inputs{running, mode,         delay_text, key_text,
                                        stop,    action_mutex, run_signal, toggles_pending};
    platform::fake::ActionLog log;
    platform::fake::FakeMouse mouse{log};
    platform::fake::FakeKeyboard keyboard{log};

    class YieldingSleeper final : public clicking::Sleeper {
    public:
        bool sleep(double, const std::atomic<bool>& stop_flag) override {
            std::this_thread::yield();
            return !stop_flag;
        }
    } sleeper;

    std::thread worker([&] { clicking::run_click_loop(inputs, mouse, keyboard, sleeper); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (log.snapshot().size() < 50 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    std::size_t at_stop = 0;
    {
        std::lock_guard lock(action_mutex);
        stop = true;
        at_stop = log.snapshot().size();
    }
    worker.join();
    EXPECT_GE(at_stop, 50u);
    EXPECT_EQ(log.snapshot().size(), at_stop);
}

TEST(ClickWorkerModes, NamesRoundTripAndUnknownMeansKeyboard) {
    for (const Mode m : {Mode::mouse_left, Mode::mouse_right, Mode::keyboard}) {
        EXPECT_EQ(clicking::mode_from_name(clicking::mode_name(m)), m);
    }
    EXPECT_EQ(clicking::mode_name(Mode::mouse_left), "Mouse L");
    EXPECT_EQ(clicking::mode_name(Mode::mouse_right), "Mouse R");
    EXPECT_EQ(clicking::mode_name(Mode::keyboard), "Keyboard");
    EXPECT_EQ(clicking::mode_from_name("mouse l"), Mode::keyboard);
    EXPECT_EQ(clicking::mode_from_name(""), Mode::keyboard);
}

}  // namespace
