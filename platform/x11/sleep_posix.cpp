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
// The last stretch before the deadline is spun rather than slept: waking from a timer in a VM
// takes 20-80 us even at real-time priority, and longer the longer the sleep, once the host
// has descheduled the idle virtual CPU. Measured here at real-time priority, the wake-up was
// late by 130 us at the 95th percentile after 1 ms, 150 us after 10 ms and 200 us after
// 100 ms, with a 99th percentile near 850 us after 10 ms. So 5% of the sleep, from 50 us to
// 1 ms: 5% of a core at every rate from a thousand sleeps a second down to fifty, 1% at ten.
constexpr double kSpinShare = 0.05;
constexpr std::int64_t kMinSpinNanos = 50'000;
constexpr std::int64_t kMaxSpinNanos = 1'000'000;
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
    // lowest real-time priority puts it first. Safe here: the thread blocks for 95% of every
    // delay and spins only the last 5%, and the kernel's real-time throttling caps it anyway. Where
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

bool precise_sleep(double seconds, const std::atomic<bool>& stop) {
    if (!(seconds > 0)) {
        return true;  // NaN, zero and negative durations
    }
    const bool forever = !(seconds < kForeverSeconds);
    const std::int64_t start = now_nanos();
    const std::int64_t deadline =
        forever ? 0 : start + static_cast<std::int64_t>(std::ceil(seconds * kNanosPerSecond));
    const std::int64_t spin =
        forever ? 0
                : std::clamp(static_cast<std::int64_t>(seconds * kSpinShare * kNanosPerSecond),
                             kMinSpinNanos, kMaxSpinNanos);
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
            if (deadline - now <= spin) {
                while (now_nanos() < deadline) {
                }
                return true;
            }
            target = std::min(target, deadline - spin);
        }
        // An absolute deadline: a signal or an early wakeup never stretches the whole sleep.
        const timespec until{static_cast<time_t>(target / kNanosPerSecond),
                             static_cast<long>(target % kNanosPerSecond)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
    }
}

}  // namespace platform
