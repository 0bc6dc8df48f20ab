#include "platform/process.h"

#include <pthread.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

void name_this_thread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

void return_freed_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace platform
