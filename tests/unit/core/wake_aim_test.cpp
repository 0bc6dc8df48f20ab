// The worker's sleeps aimed early by the lateness of its recent wake-ups, on a fake clock whose
// sleeps wake up as late as each test says.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "clicking/wake_aim.h"

namespace {

using std::chrono::microseconds;
using std::chrono::nanoseconds;

// A system sleep on a fake clock: returns `late(n)` after the deadline it was given, n counting
// its sleeps from 0, unless `stop` is set, which ends it 3 ms in.
class LateSleeper final : public clicking::Sleeper {
public:
    bool sleep(double seconds, const std::atomic<bool>& stop) override {
        requests.push_back(seconds);
        if (stop) {
            now += microseconds(3000);  // as long as a real one takes to notice
            return false;
        }
        if (seconds > 0 && std::isfinite(seconds))
            now += nanoseconds(std::llround(seconds * 1e9)) + late(requests.size() - 1);
        return true;
    }
    nanoseconds now{1'000'000'000};
    std::function<nanoseconds(std::size_t)> late = [](std::size_t) { return microseconds(40); };
    std::vector<double> requests;
};

struct Aimed {
    LateSleeper system;
    clicking::AimedSleeper sleeper{system, [this] { return system.now; }};
    std::atomic<bool> stop{false};
    // The length of one pause as the worker sees it, in microseconds.
    double pause_us(double seconds) {
        const nanoseconds start = system.now;
        EXPECT_TRUE(sleeper.sleep(seconds, stop));
        return static_cast<double>((system.now - start).count()) / 1e3;
    }
};

// Once a few wake-ups are measured, the pause comes out at the delay; the lead is bounded by a
// tenth of the delay and by 1 ms, past which the rest of the lateness stays in the pause.
TEST(AimedSleeper, PauseComesOutAtTheDelayWithinItsBounds) {
    struct Case {
        double delay;
        microseconds late;
        double settled_pause_us;
    };
    const Case cases[] = {
        {0.001, microseconds(40), 1000},
        {0.01, microseconds(120), 10'000},
        {0.1, microseconds(40), 100'000},
        {0.001, microseconds(300), 1200},    // a tenth of 1 ms aimed away, 200 us left over
        {0.1, microseconds(3000), 102'000},  // 1 ms at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        SCOPED_TRACE(c.late.count());
        Aimed aimed;
        aimed.system.late = [&](std::size_t) { return c.late; };
        const double first_us = c.delay * 1e6 + static_cast<double>(c.late.count());
        for (std::size_t i = 0; i < clicking::WakeLateness::kMinSamples; ++i)
            EXPECT_NEAR(aimed.pause_us(c.delay), first_us, 0.01) << "no lead before the samples";
        for (int i = 0; i < 50; ++i)
            EXPECT_NEAR(aimed.pause_us(c.delay), c.settled_pause_us, 0.01) << i;
    }
}

// The median, not the mean: a wake-up the host delays by 5 ms in every fifth sleep leaves the
// others' pauses at the delay, and those late ones end no earlier than the delay either. A
// lasting change of lateness is followed within half the window.
TEST(AimedSleeper, FollowsTheMedianOfRecentWakeUps) {
    Aimed aimed;
    aimed.system.late = [](std::size_t n) {
        return n % 5 == 4 ? microseconds(5000) : microseconds(30);
    };
    for (int i = 0; i < 100; ++i) {
        const double pause = aimed.pause_us(0.001);
        if (i < 10)
            continue;
        if (i % 5 == 4)
            EXPECT_NEAR(pause, 1000 - 30 + 5000, 0.01) << i;
        else
            EXPECT_NEAR(pause, 1000, 0.01) << i;
    }

    aimed.system.late = [](std::size_t) { return microseconds(80); };
    const std::size_t needed = clicking::WakeLateness::kWindow / 2 + 1;
    for (std::size_t i = 0; i < needed; ++i)
        aimed.pause_us(0.001);
    EXPECT_NEAR(aimed.pause_us(0.001), 1000, 0.01);
}

// What cannot be aimed is passed on untouched and teaches the median nothing: durations the
// system sleep returns from at once, a delay past a day (infinity included), and a stopped sleep,
// whose length is not a wake-up's.
TEST(AimedSleeper, PassesOnWhatItCannotAimAndLearnsNothingFromIt) {
    Aimed aimed;
    aimed.system.late = [](std::size_t) { return microseconds(50); };
    for (std::size_t i = 0; i < clicking::WakeLateness::kMinSamples + 1; ++i)
        aimed.pause_us(0.001);
    ASSERT_EQ(aimed.sleeper.lateness().median(), microseconds(50));

    // Each twice: more of them than of the sleeps measured.
    aimed.system.late = [](std::size_t) { return microseconds(900); };
    const double inf = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 2; ++round) {
        for (const double seconds : {0.0, -5.0, std::nan(""), -inf, inf, 1e9}) {
            aimed.system.requests.clear();
            EXPECT_TRUE(aimed.sleeper.sleep(seconds, aimed.stop)) << seconds;
            ASSERT_EQ(aimed.system.requests.size(), 1u);
            if (std::isnan(seconds))
                EXPECT_TRUE(std::isnan(aimed.system.requests[0]));
            else
                EXPECT_EQ(aimed.system.requests[0], seconds);
        }
    }
    EXPECT_EQ(aimed.sleeper.lateness().median(), microseconds(50));

    aimed.stop = true;
    for (std::size_t i = 0; i < clicking::WakeLateness::kWindow; ++i)
        EXPECT_FALSE(aimed.sleeper.sleep(0.001, aimed.stop));
    EXPECT_EQ(aimed.sleeper.lateness().median(), microseconds(50));
}

}  // namespace
