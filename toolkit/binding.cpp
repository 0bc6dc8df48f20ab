/*
 * Lets several handlers listen to the mouse on a plain widget without subclassing it. bind() gives
 * the widget one Binder, owned by it as a child, and adds later handlers to that same object. The
 * Binder filters the widget's events, picks out first-button presses, drags and releases plus
 * enter and leave, and hands each to the handlers of its kind as an Event with whole-pixel
 * positions.
 */
#include "toolkit/binding.h"

#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>

#include <array>
#include <cmath>
#include <vector>

#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::direct_child;

// The handlers bound to one widget, run from an event filter that lets every event through.
class Binder final : public QObject {
public:
    explicit Binder(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        // Without this, a mouse event the widget ignores would go on to its parent, whose own
        // bindings would then run for the same click.
        widget->setAttribute(Qt::WA_NoMousePropagation);
    }

    void add(EventKind kind, Handler handler) {
        handlers_[static_cast<std::size_t>(kind)].push_back(std::move(handler));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                const auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton) {
                    run(EventKind::press, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::MouseMove: {
                const auto* me = static_cast<QMouseEvent*>(event);
                if ((me->buttons() & Qt::LeftButton) != 0) {
                    run(EventKind::motion, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton) {
                    run(EventKind::release, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::Enter: {
                const auto* ee = static_cast<QEnterEvent*>(event);
                run(EventKind::enter, ee->position(), ee->globalPosition());
                break;
            }
            case QEvent::Leave: {
                // A Leave event carries no position, so the cursor's current one is read and
                // mapped back; it can lie outside the widget, with x or y negative.
                const QPointF global = QCursor::pos();
                run(EventKind::leave, widget_->mapFromGlobal(global), global);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    void run(EventKind kind, QPointF pos, QPointF global) {
        // A copy: a handler may bind more handlers, or destroy the widget and this binder.
        const std::vector<Handler> handlers = handlers_[static_cast<std::size_t>(kind)];
        if (handlers.empty()) {
            return;
        }
        Event e;
        e.kind = kind;
        // Floor, not a plain cast, keeps positions just left of or above the widget negative: -0.5
        // becomes -1, where a cast would give 0.
        e.x = static_cast<int>(std::floor(pos.x()));
        e.y = static_cast<int>(std::floor(pos.y()));
        e.x_root = static_cast<int>(std::floor(global.x()));
        e.y_root = static_cast<int>(std::floor(global.y()));
        QPointer<QObject> alive(this);
        for (const Handler& handler : handlers) {
            handler(e);
            // The binder may be gone once a handler returns. The copied list and the guard are
            // locals that outlive it, so the loop can still test the guard and stop.
            if (!alive) {
                return;
            }
        }
    }

    QPointer<QWidget> widget_;
    std::array<std::vector<Handler>, 5> handlers_;
};

}  // namespace

void bind(QWidget* widget, EventKind kind, Handler handler) {
    if (widget == nullptr || !handler) {
        return;
    }
    auto* binder = direct_child<Binder>(widget);
    if (binder == nullptr) {
        binder = new Binder(widget);
    }
    binder->add(kind, std::move(handler));
}

}  // namespace toolkit
