#include "toolkit/post.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <memory>
#include <mutex>
#include <utility>

namespace toolkit {
namespace {

// Held by a posting thread for the whole of its post, and taken for a moment by the UI thread
// before it runs a task. Two things follow:
// - Qt shares the queued call between the posting thread, which lets go of it inside
//   invokeMethod, and the UI thread, which lets go once it has run the call; the later one
//   destroys it and, with it, the task and everything the task captured. Waiting here makes
//   the UI thread always the later one, so captures never end on the posting thread.
// - Qt's queue is guarded by its own futex-based lock in uninstrumented code, which
//   ThreadSanitizer cannot see; this lock shows it that everything the poster did, Qt's
//   allocation of the queued event included, comes before the task runs.
std::mutex post_lock;

}  // namespace

void post_to_ui(std::function<void()> task) {
    if (!task) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // A queued call is one posted event to the application object, which lives on the UI
    // thread; posted events of equal priority are delivered first in, first out. It never runs
    // inside invokeMethod, so the UI side's wait below cannot happen on this thread with the
    // lock held.
    const std::lock_guard posting(post_lock);
    QMetaObject::invokeMethod(
        app,
        [task = std::move(task)] {
            { const std::lock_guard wait_for_the_poster(post_lock); }
            task();
        },
        Qt::QueuedConnection);
}

namespace {

// The receiver of a UiTasks' calls. Its destructor runs before QObject's, which destroys the
// calls still queued for it: from the moment it takes the lock no post reaches it, and a post
// under way when it is destroyed has finished queueing.
class TaskContext final : public QObject {
public:
    TaskContext(QObject* parent, std::shared_ptr<UiTasks::Target> target)
        : QObject(parent), target_(std::move(target)) {}
    TaskContext(const TaskContext&) = delete;
    TaskContext& operator=(const TaskContext&) = delete;
    ~TaskContext() override {
        const std::lock_guard lock(target_->mutex);
        target_->context = nullptr;
    }

private:
    std::shared_ptr<UiTasks::Target> target_;
};

}  // namespace

UiTasks::UiTasks(QObject* window) : target_(std::make_shared<Target>()) {
    auto* context = new TaskContext(window, target_);
    const std::lock_guard lock(target_->mutex);
    target_->context = context;
}

UiTasks::~UiTasks() {
    QObject* context = nullptr;
    {
        const std::lock_guard lock(target_->mutex);
        context = target_->context;
    }
    // Only the UI thread destroys the context, so it cannot go between the read and here.
    delete context;
}

bool UiTasks::alive() const {
    const std::lock_guard lock(target_->mutex);
    return target_->context != nullptr;
}

void UiTasks::post(std::function<void()> task) const {
    if (!task)
        return;
    // post_lock is held for the whole post and taken for a moment before the task runs, for
    // the reasons given above. It must be a lock the UI thread reaches without reading the
    // queued call: the call's own captures are what the poster wrote. The target's lock keeps
    // the context alive while the call is queued to it.
    const std::lock_guard posting(post_lock);
    const std::lock_guard queueing(target_->mutex);
    if (target_->context == nullptr)
        return;
    QMetaObject::invokeMethod(
        target_->context,
        [task = std::move(task)] {
            { const std::lock_guard wait_for_the_poster(post_lock); }
            task();
        },
        Qt::QueuedConnection);
}

}  // namespace toolkit
