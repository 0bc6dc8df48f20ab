#pragma once

#include <functional>

namespace toolkit {

// Runs `task` on the UI thread once the main loop gets to it, after the handler running now.
// Callable from any thread; tasks run in the order posted; a task posted before the main loop
// runs waits for it. Tasks posted once the application object is gone are dropped.
void post_to_ui(std::function<void()> task);

}  // namespace toolkit
