// The shell calls that only a desktop with an IPC of its own (Sway's) answers, for the backends
// and stand-ins that have none: no scratchpad, and the program's own moves are honoured.

#include "platform/shell.h"

namespace platform {

bool desktop_has_scratchpad() {
    return false;
}

bool hide_in_scratchpad() {
    return false;
}

bool place_window_through_desktop(int /*x*/, int /*y*/) {
    return false;
}

bool desktop_runs_drags() {
    return false;
}

}  // namespace platform
