// Precise sleeping: only generous bounds, so a loaded machine cannot make these flaky.

#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <time.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/sleep.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool returns_within(const std::atomic<bool>& returned, milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!returned.load() && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    return returned.load();
}

TEST(PreciseSleep, PrepareSetsAtMostOneMicrosecondTimerSlack) {
    // On a thread of its own: the slack is per thread and must not leak into other tests.
    long slack = 0;
    std::thread([&] {
        platform::prepare_precise_sleep();
        slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    }).join();
    // 1 us for an ordinary thread; where the real-time priority was granted the kernel gives
    // the thread no slack at all. The default, 50 us, is the fault.
    EXPECT_GE(slack, 0);
    EXPECT_LE(slack, 1000);
}

TEST(PreciseSleep, SleepsAtLeastTheRequestedTime) {
    const std::atomic<bool> stop{false};
    // From below a timer's granularity (where a sleep is easiest to cut short) to several of the
    // 50 ms pieces that a long sleep is waited out in.
    for (const double seconds : {1e-6, 3e-5, 0.001, 0.0173, 0.12}) {
        const auto begin = Clock::now();
        EXPECT_TRUE(platform::precise_sleep(seconds, stop));
        EXPECT_GE(Clock::now() - begin, std::chrono::duration<double>(seconds)) << seconds;
    }
}

// Processor time the calling thread has used.
std::chrono::nanoseconds thread_cpu_time() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The worker sleeps between every two actions, so a sleep that waits on a busy loop burns a
// core for as long as the loop runs. Ten sleeps of 20 ms are ten timer wake-ups: a few
// hundredths of a millisecond of processor time, where spinning even the last 5% of each would
// cost 10 ms. The bound sits between the two, far from either.
TEST(PreciseSleep, SleepingDoesNotSpin) {
    std::chrono::nanoseconds used{};
    std::thread([&] {
        platform::prepare_precise_sleep();
        const std::atomic<bool> stop{false};
        const auto before = thread_cpu_time();
        for (int i = 0; i < 10; ++i)
            platform::precise_sleep(0.02, stop);
        used = thread_cpu_time() - before;
    }).join();
    EXPECT_LT(used, milliseconds(3)) << "processor time used by 200 ms of sleeping";
}

TEST(PreciseSleep, NonPositiveAndNanReturnAtOnceAsCompleted) {
    std::atomic<bool> stop{true};  // even a set stop flag does not turn these into "stopped"
    for (const double seconds :
         {0.0, -0.0, -5.0, -std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_TRUE(platform::precise_sleep(seconds, stop)) << seconds;
    }
}

TEST(PreciseSleep, StopAlreadySetEndsALongSleepAtOnce) {
    const std::atomic<bool> stop{true};
    const auto begin = Clock::now();
    EXPECT_FALSE(platform::precise_sleep(30.0, stop));
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(10));
}

TEST(PreciseSleep, StopIsNoticedDuringEndlessAndHugeSleeps) {
    for (const double seconds : {std::numeric_limits<double>::infinity(), 1e300, 1e9, 3600.0}) {
        std::atomic<bool> stop{false};
        std::atomic<bool> returned{false};
        bool result = true;
        std::thread sleeper([&] {
            result = platform::precise_sleep(seconds, stop);
            returned = true;
        });
        // The sleep must not end on its own (a huge value read as "nothing to wait").
        EXPECT_FALSE(returns_within(returned, milliseconds(150))) << seconds;
        const auto stopped_at = Clock::now();
        stop = true;
        sleeper.join();
        EXPECT_FALSE(result) << seconds;
        EXPECT_LT(Clock::now() - stopped_at, std::chrono::seconds(10)) << seconds;
    }
}

}  // namespace
