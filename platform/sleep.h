#pragma once
// Precise sleeping for the click worker.

#include <atomic>

namespace platform {

// Tunes the calling thread for short, exact sleeps (Linux: 1 us timer slack and the lowest
// real-time priority where permitted, else a raised nice value; Windows: a high-resolution
// waitable timer owned by the thread). Call once on the sleeping thread.
void prepare_precise_sleep();

// Sleeps `seconds` (fractional; infinite and huge values are waited out in pieces) or until
// `stop` turns true, which is noticed within 50 ms. Returns false when stopped early. Never
// returns early, and blocks in the system the whole time: the calling thread never spins, so a
// sleep ends as late as the system's timer wakes it.
// A NaN or non-positive duration returns at once.
bool precise_sleep(double seconds, const std::atomic<bool>& stop);

}  // namespace platform
