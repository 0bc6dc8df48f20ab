#pragma once
// Start-up's replacement of a running copy, apart from main() so that tests can run it on the
// stand-in shell with a wait of their own.

#include <chrono>
#include <functional>
#include <string_view>

namespace app {

// How long a start gives the copy it asked to close before it builds its own window.
inline constexpr std::chrono::milliseconds kRunningCopyGrace{300};

// Asks the running copy whose main window is titled `title` to close and, whenever one was
// found, passes kRunningCopyGrace to `wait`, also when the request could not be sent. Whether
// the copy has gone by then is not checked. No copy found, no wait.
void replace_running_copy(std::string_view title,
                          const std::function<void(std::chrono::milliseconds)>& wait);

}  // namespace app
