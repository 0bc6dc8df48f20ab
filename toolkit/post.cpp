#include "toolkit/post.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace toolkit {

void post_to_ui(std::function<void()> task) {
    if (!task) {
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    // A queued call is one posted event to the application object, which lives on the UI
    // thread; posted events of equal priority are delivered first in, first out.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace toolkit
