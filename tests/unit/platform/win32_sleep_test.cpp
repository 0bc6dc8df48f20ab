#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include "platform/sleep.h"
#include "platform/win32/win32_sleep.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(SleepTicks, RoundsUpAndGivesUpOnWhatTheCounterCannotHold) {
    struct Case {
        double seconds;
        std::int64_t frequency;
        std::optional<std::int64_t> ticks;
    };
    const Case cases[] = {
        {1.0, 10'000'000, 10'000'000},
        {0.001, 10'000'000, 10'000},
        {0.0015, 3'000'000, 4'500},
        {1e-9, 10'000'000, 1},  // shorter than a tick: still one tick
        {1e-300, 10'000'000, 1},
        {86'400.0 * 365, 10'000'000, std::int64_t{315'360'000'000'000}},
        {1e12, 10'000'000, std::nullopt},
        {1e300, 10'000'000, std::nullopt},
        {kInfinity, 10'000'000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::sleep_ticks(c.seconds, c.frequency), c.ticks) << c.seconds;
    }
}

TEST(NextPiece, WaitsWhatIsLeftRoundedUpButNeverMoreThan50Ms) {
    struct Case {
        std::optional<std::int64_t> remaining;
        std::int64_t frequency;
        std::int64_t units;
    };
    const Case cases[] = {
        {std::nullopt, 10'000'000, 500'000},  // endless sleep: 50 ms pieces
        {0, 10'000'000, 1},
        {-5, 10'000'000, 1},
        {1, 10'000'000, 1},
        {1, 3'000'000, 4},  // 3.33 units, rounded up
        {3, 3'000'000, 10},
        {10'000, 10'000'000, 10'000},  // 1 ms
        {500'000, 10'000'000, 500'000},
        {500'001, 10'000'000, 500'000},
        {10'000'000, 10'000'000, 500'000},
        {std::int64_t{1} << 62, 10'000'000, 500'000},
        {std::int64_t{1} << 62, std::int64_t{1} << 40, 500'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win32::next_piece_100ns(c.remaining, c.frequency), c.units)
            << (c.remaining ? *c.remaining : -1) << " ticks at " << c.frequency;
    }
}

TEST(PreciseSleep, ReturnsAtOnceForNanAndNonPositiveDurations) {
    prepare_precise_sleep();
    const std::atomic<bool> stop{false};
    for (const double seconds : {std::nan(""), 0.0, -0.0, -1.0, -kInfinity}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(precise_sleep(seconds, stop)) << seconds;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << seconds;
    }
}

TEST(PreciseSleep, SleepsAtLeastTheDurationAndReportsCompletion) {
    prepare_precise_sleep();
    const std::atomic<bool> stop{false};
    for (const double seconds : {0.001, 0.02, 0.12}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(precise_sleep(seconds, stop)) << seconds;
        // steady_clock and the performance counter are the same clock on Windows.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(seconds))
            << seconds;
    }
}

TEST(PreciseSleep, StopRequestedBeforehandEndsItAtOnce) {
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(precise_sleep(60.0, stop));
}

TEST(PreciseSleep, StopEndsAnEndlessSleepOnAnotherThread) {
    for (const double seconds : {kInfinity, 1e300, 3600.0}) {
        std::atomic<bool> stop{false};
        std::atomic<bool> sleeping{false};
        auto sleeper = std::async(std::launch::async, [&] {
            prepare_precise_sleep();  // a thread of its own gets a timer of its own
            sleeping = true;
            return precise_sleep(seconds, stop);
        });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!sleeping && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_TRUE(sleeping);
        // Still asleep after several 50 ms pieces: the pieces do not end the sleep.
        EXPECT_EQ(sleeper.wait_for(200ms), std::future_status::timeout) << seconds;
        stop = true;
        ASSERT_EQ(sleeper.wait_for(10s), std::future_status::ready) << seconds;
        EXPECT_FALSE(sleeper.get()) << seconds;
    }
}

TEST(PreciseSleep, WorksWithoutPreparingTheThread) {
    auto result = std::async(std::launch::async, [] {
        const std::atomic<bool> stop{false};
        return precise_sleep(0.005, stop);
    });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

}  // namespace
}  // namespace platform
