#pragma once
// Aiming each of the worker's sleeps early by how late its recent wake-ups came, so that the
// pause itself comes out at the delay without a busy wait.
//
// A sleep in the system ends when the system's timer wakes the thread, which is after the
// deadline: tens of microseconds in a VM, a share of a short delay that adds to every cycle.
// That lateness is steady from one sleep to the next on a given machine and delay, so the
// median of the last few is a good guess of the next one.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "clicking/click_worker.h"

namespace clicking {

// A running median of the last kWindow wake-up latenesses, and the lead it gives a sleep.
class WakeLateness {
public:
    // Long enough that a few sleeps the host delays by milliseconds move the median nothing;
    // short enough that a changed delay, or a changed load, is followed within a few dozen
    // sleeps.
    static constexpr std::size_t kWindow = 31;
    // Until then the median says nothing yet: no lead.
    static constexpr std::size_t kMinSamples = 5;
    // The lead never exceeds this share of the delay, so that no pause is ever shorter than
    // nine tenths of its delay, however late the wake-ups were, nor kMaxLead: wake-ups later
    // than that are a loaded machine, not the timer, and would end pauses early by that much
    // for a while once the load has gone.
    static constexpr double kMaxShareOfDelay = 0.1;
    static constexpr std::chrono::nanoseconds kMaxLead{1'000'000};

    // One wake-up, `late` after the deadline its sleep aimed at; an early one counts as 0.
    void record(std::chrono::nanoseconds late);
    // The median of the window; zero until it holds kMinSamples.
    std::chrono::nanoseconds median() const;
    // How much before `delay_seconds` to aim a sleep of that length.
    std::chrono::nanoseconds lead_for(double delay_seconds) const;

private:
    std::array<std::int64_t, kWindow> samples_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

// Sleeps through `inner`, each sleep aimed WakeLateness::lead_for() early, and records how late
// after its aimed end each one returned. On the median the pause is then the delay; a wake-up
// sooner than usual ends it early by the difference, never by more than the lead. Sleeps that
// are stopped, not positive, or longer than kLongestAimed are passed on as they are and not
// recorded. For one thread.
class AimedSleeper final : public Sleeper {
public:
    // Monotonic time, on the clock that `inner` sleeps by.
    using Clock = std::function<std::chrono::nanoseconds()>;
    static constexpr double kLongestAimed = 24 * 3600.0;

    AimedSleeper(Sleeper& inner, Clock now) : inner_(inner), now_(std::move(now)) {}
    bool sleep(double seconds, const std::atomic<bool>& stop) override;
    const WakeLateness& lateness() const { return lateness_; }

private:
    Sleeper& inner_;
    Clock now_;
    WakeLateness lateness_;
};

}  // namespace clicking
