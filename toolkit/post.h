#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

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

// Tasks for the UI thread that touch the state of one window: they run only while that window
// and this object both exist. Posting is as post_to_ui() (the same queue, the same order and the
// same end of the captures on the UI thread), but the tasks go to a context object, a child of
// the window, which the window's destruction or this object's destroys, whichever comes first;
// a task queued then is destroyed unrun, and a later post is dropped. So a thread may go on
// posting while the window closes, and a task that captures the window's record never runs
// after the record has gone.
//
// Built and destroyed on the UI thread; post() is callable from any thread at any time.
class UiTasks {
public:
    explicit UiTasks(QObject* window);
    ~UiTasks();
    UiTasks(const UiTasks&) = delete;
    UiTasks& operator=(const UiTasks&) = delete;

    void post(std::function<void()> task) const;
    // Whether tasks still run: false once the window or the context is gone (UI thread).
    bool alive() const;

    // What the posting threads share with the context: the context, or null once it is being
    // destroyed. Public only for the context's own type.
    struct Target {
        std::mutex mutex;
        QObject* context = nullptr;
    };

private:
    std::shared_ptr<Target> target_;
};

}  // namespace toolkit
