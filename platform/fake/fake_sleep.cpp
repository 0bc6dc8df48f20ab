// Stand-in for the precise sleep (platform/sleep.h), linked in place of the real one by tests:
// the same contract, kept by ordinary sleeps, without the real-time priority and the timer
// slack that the real one gives the thread, which a test run has no business taking.

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/sleep.h"

namespace platform {

void prepare_precise_sleep() {}

bool precise_sleep(double seconds, const std::atomic<bool>& stop) {
    if (!(seconds > 0))
        return true;  // NaN, zero and negative durations
    using Clock = std::chrono::steady_clock;
    // Short enough that `stop` is seen well within the 50 ms of the contract.
    constexpr std::chrono::milliseconds kPiece{10};
    // Durations past a year are waited out without a deadline, which could not be represented.
    const bool forever = !(seconds < 365.0 * 24 * 3600);
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(forever ? 0.0 : seconds));
    for (;;) {
        const auto now = Clock::now();
        if (!forever && now >= deadline)
            return true;
        if (stop.load())
            return false;
        std::this_thread::sleep_for(forever ? Clock::duration(kPiece)
                                            : std::min<Clock::duration>(kPiece, deadline - now));
    }
}

}  // namespace platform
