/*
 * A feedback loop around another sleeper: the lateness of each completed, aimed sleep goes into a
 * ring of samples, and their median, within bounds, is taken off the length of the next one.
 */
#include "clicking/wake_aim.h"

#include <algorithm>

namespace clicking {

void WakeLateness::record(std::chrono::nanoseconds late) {
    samples_[next_] = std::max<std::int64_t>(late.count(), 0);
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
}

std::chrono::nanoseconds WakeLateness::median() const {
    if (count_ < kMinSamples)
        return std::chrono::nanoseconds(0);
    // Works on a copy, because nth_element reorders it and the ring's order decides which sample
    // is overwritten next. Until the ring is full, only the first count_ entries hold samples.
    std::array<std::int64_t, kWindow> sorted = samples_;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(count_ / 2);
    std::nth_element(sorted.begin(), middle, end);
    return std::chrono::nanoseconds(*middle);
}

std::chrono::nanoseconds WakeLateness::lead_for(double delay_seconds) const {
    if (!(delay_seconds > 0))
        return std::chrono::nanoseconds(0);
    const double share_ns = delay_seconds * kMaxShareOfDelay * 1e9;
    // Compared as doubles before the cast, since the share of a huge delay would not fit the
    // integer. A delay of 0.002 s gives a bound of 200'000 ns.
    const std::int64_t bound = share_ns < static_cast<double>(kMaxLead.count())
                                   ? static_cast<std::int64_t>(share_ns)
                                   : kMaxLead.count();
    return std::chrono::nanoseconds(std::min(median().count(), bound));
}

bool AimedSleeper::sleep(double seconds, const std::atomic<bool>& stop) {
    if (!(seconds > 0 && seconds <= kLongestAimed))
        return inner_.sleep(seconds, stop);
    const double aimed = seconds - static_cast<double>(lateness_.lead_for(seconds).count()) * 1e-9;
    const std::chrono::nanoseconds start = now_();
    if (!inner_.sleep(aimed, stop))
        return false;
    const auto took = static_cast<double>((now_() - start).count());
    // Lateness is measured from the aimed end, not from the full delay; otherwise a well-aimed
    // sleep would record about 0 and the lead would shrink away again.
    lateness_.record(std::chrono::nanoseconds(static_cast<std::int64_t>(took - aimed * 1e9)));
    return true;
}

}  // namespace clicking
