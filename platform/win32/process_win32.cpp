#include "platform/process.h"

namespace platform {

// Windows: not named; the per-thread figures that read the names are Linux's.
void name_this_thread(const char* /*name*/) {}

// Windows: nothing; keeping freed memory resident is glibc's habit.
void return_freed_memory() {}

}  // namespace platform
