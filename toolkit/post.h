#pragma once

#include <functional>

namespace toolkit {

// Runs `task` on the UI thread once the main loop gets to it, after the handler running now.
// Callable from any thread; tasks run in the order posted (across threads too: of two posts
// that happen one after the other, the earlier task runs first); a task posted before the main
// loop runs waits for it. Tasks posted when no application object exists are dropped.
// A task that runs is also destroyed on the UI thread, right after it returns, so it may capture
// objects that must not be destroyed on the posting thread.
//
// Contract at shutdown: posting reads the application object without a lock, so every thread
// that may post must have stopped posting (or the process must be ending) before the
// application object is destroyed. Tasks still queued when it goes are destroyed unrun.
//
// A task also runs if something drives the event loop before the main loop starts
// (QCoreApplication::processEvents); use settle_layout() (widgets.h) to settle geometry
// without running posted tasks.
void post_to_ui(std::function<void()> task);

}  // namespace toolkit
