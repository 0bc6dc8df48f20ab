#include "app/startup.h"

#include "platform/shell.h"

namespace app {

void replace_running_copy(std::string_view title,
                          const std::function<void(std::chrono::milliseconds)>& wait) {
    // The wait follows whether or not the request could be sent: a copy whose window took no
    // request may still be on its way out, and is given its moment all the same.
    if (platform::close_running_copy(title) != platform::RunningCopy::none)
        wait(kRunningCopyGrace);
}

}  // namespace app
