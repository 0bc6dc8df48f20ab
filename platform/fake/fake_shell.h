#pragma once
// Stand-in for the desktop shell (platform/shell.h), linked in place of the real one by tests
// that must not touch the desktop: it records what it was asked and answers as a test sets it.
// Everything here is for the UI thread; reset_shell() between tests.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.h"

namespace platform::fake {

struct ShellState {
    // Answers.
    bool wayland = false;
    std::optional<std::string> display_problem;
    RunningCopy running_copy = RunningCopy::none;  // close_running_copy's answer
    // Whether set_window_shape takes the shape, as X11's shape extension does; false leaves the
    // caller to the toolkit's own mask, as where no native shape is available.
    bool takes_shapes = false;

    // Record.
    std::vector<std::wstring> app_ids;
    std::vector<std::string> close_requests;
    std::vector<NativeWindow> app_windows;
    // The last shape asked for each window (by its id), taken or not; kept only while
    // `keep_shapes` is set, since every resize shapes a new ghost window and a test that
    // resizes a thousand times watches the heap.
    bool keep_shapes = false;
    std::map<std::uintptr_t, std::vector<ShapeRect>> shapes;
    std::vector<void*> quieted_connections;
};

// The one shell every call goes to.
ShellState& shell();
void reset_shell();

}  // namespace platform::fake
