#pragma once
// Precise sleeping for the click worker.

#include <atomic>

namespace platform {

// Tunes the calling thread for short, exact sleeps (Linux: 1 us timer slack and the lowest
// real-time priority where permitted, else a raised nice value; Windows: a high-resolution
// waitable timer owned by the thread). Call once on the sleeping thread.
void prepare_precise_sleep();

// Sleeps `seconds` (fractional; on Linux the last 5% of it, 50 us to 1 ms, is spun; infinite
// and huge values are waited out in pieces) or until
// `stop` turns true, which is noticed within 50 ms. Returns false when stopped early.
// A NaN or non-positive duration returns at once.
bool precise_sleep(double seconds, const std::atomic<bool>& stop);

}  // namespace platform
