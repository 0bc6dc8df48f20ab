// Throughput of the pure logic and accuracy of the worker's sleep.
//
//   cmake --preset release -DVELMORA_BENCH=ON
//   cmake --build build/release --target core_bench && build/release/bench/core_bench

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/lanczos.h"
#include "clicking/click_worker.h"
#include "clicking/delay_text.h"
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
