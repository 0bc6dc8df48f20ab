#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>

#include "platform/sleep.h"

namespace platform {
namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// The longest single wait: `stop` must be noticed within 50 ms.
constexpr std::int64_t kPieceNanos = 50'000'000;
// Durations from here on (about 31 years) are waited out without a deadline: their end could
// not be represented, and no one will see it anyway.
constexpr double kForeverSeconds = 1e9;

std::int64_t now_nanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosPerSecond + now.tv_nsec;
}

}  // namespace

void prepare_precise_sleep() {
    // The default slack of 50 us lets the kernel fire a timer that much late to batch wakeups;
    // 1 us (the value is in nanoseconds) keeps millisecond delays millisecond-exact.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
    // On a busy machine the timer fires on time but the thread then waits its turn behind
    // every runnable ordinary thread; that wait, not the timer, is most of the overshoot. The
    // lowest real-time priority puts it first. Safe here: the thread blocks for the whole of
    // every delay, and the kernel's real-time throttling caps it anyway. Where
    // the system refuses (no CAP_SYS_NICE, RLIMIT_RTPRIO 0), the highest nice value the limits
    // allow is the fallback, and failing that the thread simply stays as it was.
    const sched_param realtime{.sched_priority = 1};
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &realtime) != 0) {
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        for (int nice = -10; nice < 0; nice += 5) {
            if (setpriority(PRIO_PROCESS, tid, nice) == 0)
                break;
        }
    }
}

// The whole sleep is a wait in the kernel towards the absolute deadline, with no busy tail: the
// worker never spins. What that costs is the timer's wake-up latency, which in a VM is 20-80 us
// at real-time priority and up to a few hundred microseconds once the host has descheduled the
// idle virtual CPU; the 1 us slack and the priority set by prepare_precise_sleep() keep the
// rest of the lateness (batching and the run queue) out.
bool precise_sleep(double seconds, const std::atomic<bool>& stop) {
    if (!(seconds > 0)) {
        return true;  // NaN, zero and negative durations
    }
    const bool forever = !(seconds < kForeverSeconds);
    const std::int64_t start = now_nanos();
    const std::int64_t deadline =
        forever ? 0 : start + static_cast<std::int64_t>(std::ceil(seconds * kNanosPerSecond));
    for (;;) {
        const std::int64_t now = now_nanos();
        if (!forever && now >= deadline) {
            return true;
        }
        if (stop.load()) {
            return false;
        }
        std::int64_t target = now + kPieceNanos;
        if (!forever) {
            target = std::min(target, deadline);
        }
        // An absolute deadline: a signal or an early wakeup never stretches the whole sleep, and
        // the kernel never returns before it.
        const timespec until{static_cast<time_t>(target / kNanosPerSecond),
                             static_cast<long>(target % kNanosPerSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
}

}  // namespace platform
