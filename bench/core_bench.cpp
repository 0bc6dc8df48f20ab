// Throughput of the pure logic and accuracy of the worker's sleep.
//
//   cmake --preset release -DVELMORA_BENCH=ON
//   cmake --build build/release --target core_bench && build/release/bench/core_bench

#include <benchmark/benchmark.h>

#include <time.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/lanczos.h"
#include "clicking/click_worker.h"
#include "clicking/delay_text.h"
#include "clicking/wake_aim.h"
#include "platform/fake/fake_input.h"
#include "platform/sleep.h"

namespace {

// The worker parses the delay text once per cycle, up to a thousand times a second.
void BM_ParseDelayText(benchmark::State& state) {
    const std::vector<std::string> texts = {
        "0.1", " 2_500.125e-3 ", "abc", "\u0661\u0662.\u0665", "-inf", "1e999", "",
    };
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(clicking::parse_delay_text(texts[i]));
        i = (i + 1) % texts.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseDelayText);

// How far past the request platform::precise_sleep returns. Overshoot adds to every delay,
// since the delay is a pause after each action and nothing corrects for drift.
void BM_PreciseSleepOvershoot(benchmark::State& state) {
    static std::once_flag prepared;
    std::call_once(prepared, [] { platform::prepare_precise_sleep(); });
    const double seconds = static_cast<double>(state.range(0)) / 1000.0;
    const std::atomic<bool> stop{false};
    double total_us = 0;
    double worst_us = -1e300;
    double best_us = 1e300;  // negative if a sleep ever returns early
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        platform::precise_sleep(seconds, stop);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        const double over_us = (took.count() - seconds) * 1e6;
        total_us += over_us;
        worst_us = std::max(worst_us, over_us);
        best_us = std::min(best_us, over_us);
    }
    state.counters["mean_overshoot_us"] = total_us / static_cast<double>(state.iterations());
    state.counters["max_overshoot_us"] = worst_us;
    state.counters["min_overshoot_us"] = best_us;
}
// One registration per duration, so that each gets its own iteration count.
BENCHMARK(BM_PreciseSleepOvershoot)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(1)
    ->Iterations(500);
BENCHMARK(BM_PreciseSleepOvershoot)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(10)
    ->Iterations(100);
BENCHMARK(BM_PreciseSleepOvershoot)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Arg(100)
    ->Iterations(20);

// The worker's sleep as it was before it stopped spinning: a kernel sleep to a point before the
// deadline (5% of the delay, 50 us to 1 ms), then a busy wait to the deadline. The peer that
// shows, in the same run, what the worker gives up in exactness by never spinning.
void spin_tail_sleep(double seconds) {
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    const std::int64_t deadline = now() + static_cast<std::int64_t>(seconds * 1e9);
    const std::int64_t spin = std::clamp(static_cast<std::int64_t>(seconds * 0.05 * 1e9),
                                         std::int64_t{50'000}, std::int64_t{1'000'000});
    const std::int64_t wake = deadline - spin;
    const timespec until{static_cast<time_t>(wake / 1'000'000'000),
                         static_cast<long>(wake % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    while (now() < deadline) {
    }
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    return values[index];
}

// Lateness of the worker's sleep at one delay, aimed early as the worker aims it and without
// the aim, beside the spin-tail peer, the three alternated in one loop on one prepared thread so
// that all meet the same machine, and the share of a core each burns while it waits. bench/run
// reads the counters.
void BM_SleepLatenessBesideSpinTail(benchmark::State& state) {
    static std::once_flag prepared;
    std::call_once(prepared, [] { platform::prepare_precise_sleep(); });
    const double seconds = static_cast<double>(state.range(0)) / 1e6;
    const std::atomic<bool> stop{false};
    clicking::PreciseSleeper precise;
    clicking::AimedSleeper aimed(precise, [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    });
    struct Kind {
        std::vector<double> late_us;
        double cpu = 0;
        double wall = 0;
    };
    Kind ours;
    Kind plain;
    Kind peer;
    const auto time_one = [&](auto&& sleep, Kind& kind) {
        const double cpu_before = thread_cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        sleep();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        kind.cpu += thread_cpu_seconds() - cpu_before;
        kind.wall += took.count();
        kind.late_us.push_back((took.count() - seconds) * 1e6);
    };
    for (auto _ : state) {
        time_one([&] { aimed.sleep(seconds, stop); }, ours);
        time_one([&] { precise.sleep(seconds, stop); }, plain);
        time_one([&] { spin_tail_sleep(seconds); }, peer);
    }
    const auto report = [&](const char* name, const Kind& kind) {
        const std::string prefix(name);
        state.counters[prefix + "_median_us"] = percentile(kind.late_us, 0.5);
        state.counters[prefix + "_p95_us"] = percentile(kind.late_us, 0.95);
        state.counters[prefix + "_min_us"] = percentile(kind.late_us, 0);
        state.counters[prefix + "_cpu_pct"] = 100 * kind.cpu / kind.wall;
    };
    report("ours", ours);
    report("plain", plain);
    report("peer", peer);
}
BENCHMARK(BM_SleepLatenessBesideSpinTail)
    ->Arg(1000)
    ->Iterations(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SleepLatenessBesideSpinTail)
    ->Arg(10000)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

class NoSleep final : public clicking::Sleeper {
public:
    bool sleep(double, const std::atomic<bool>& stop) override { return !stop; }
};

// One cycle without its sleep: the reads, the lock and the action, here with the recording
// backend, so what is left is the loop's own cost.
void BM_ClickCycle(benchmark::State& state) {
    std::atomic<bool> running{true};
    std::atomic<clicking::Mode> mode{static_cast<clicking::Mode>(state.range(0))};
    clicking::GuardedText delay_text{"0.001"};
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
    NoSleep sleeper;
    std::int64_t n = 0;
    for (auto _ : state) {
        clicking::run_click_cycle(inputs, mouse, keyboard, sleeper);
        if (++n % 1024 == 0)
            log.take();  // keep the log from growing without bound
    }
    state.SetLabel(std::string(clicking::mode_name(mode)));
}
BENCHMARK(BM_ClickCycle)->DenseRange(0, 2);

// The logo's one shrink at start-up, 256x256 to 48x48.
void BM_LanczosLogo(benchmark::State& state) {
    app::RgbaImage logo{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
    for (std::size_t i = 0; i < logo.pixels.size(); ++i) {
        logo.pixels[i] = static_cast<std::uint8_t>(i * 7);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(app::lanczos_resize(logo, 48, 48));
}
BENCHMARK(BM_LanczosLogo)->Unit(benchmark::kMillisecond);

}  // namespace
