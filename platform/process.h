#pragma once
// What the program asks of its own process.

namespace platform {

// Names the calling thread (at most 15 characters on Linux, where longer names are refused), so
// that per-thread figures (top -H, /proc/PID/task, bench/run) tell it apart. Every failure is
// swallowed.
void name_this_thread(const char* name);

// Gives memory that the heap has freed back to the system. glibc keeps freed scratch memory
// resident; elsewhere this does nothing.
void return_freed_memory();

}  // namespace platform
