// Event dispatch: bindings, the item under the pointer, the press's grab, enter and leave.

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cmath>

#include "toolkit/canvas_impl.h"

namespace toolkit {

using canvas_detail::kind_index;

bool Canvas::Impl::dispatch(EventKind kind, ItemId item, bool with_canvas) {
    std::vector<Handler> handlers;
    const std::size_t k = kind_index(kind);
    if (const Entry* e = find(item)) {
        if (auto it = item_bindings.find(item); it != item_bindings.end()) {
            const auto& own = it->second.by_kind[k];
            handlers.insert(handlers.end(), own.begin(), own.end());
        }
        for (const std::string& tag : e->item.tags) {
            if (auto it = tag_bindings.find(tag); it != tag_bindings.end()) {
                const auto& tagged = it->second.by_kind[k];
                handlers.insert(handlers.end(), tagged.begin(), tagged.end());
            }
        }
    } else {
        item = kNoItem;
    }
    if (with_canvas) {
        const auto& own = canvas_bindings.by_kind[k];
        handlers.insert(handlers.end(), own.begin(), own.end());
    }
    if (handlers.empty()) {
        return true;
    }
    Event event;
    event.kind = kind;
    event.x = static_cast<int>(std::floor(last_pos.x()));
    event.y = static_cast<int>(std::floor(last_pos.y()));
    event.x_root = static_cast<int>(std::floor(last_global.x()));
    event.y_root = static_cast<int>(std::floor(last_global.y()));
    event.item = item;
    QPointer<Canvas> alive(self);
    for (const Handler& handler : handlers) {
        handler(event);
        if (!alive) {
            return false;
        }
    }
    return true;
}

bool Canvas::Impl::repick() {
    const ItemId now = pointer_inside ? item_at(last_pos) : kNoItem;
    if (now == current) {
        return true;
    }
    const ItemId old = current;
    current = now;
    if (old != kNoItem && !dispatch(EventKind::leave, old, false)) {
        return false;
    }
    if (now != kNoItem && current == now) {
        return dispatch(EventKind::enter, now, false);
    }
    return true;
}

void Canvas::Impl::schedule_repick() {
    if (!pointer_inside || button_down || repick_pending) {
        return;
    }
    repick_pending = true;
    QTimer::singleShot(0, self, [this] {
        repick_pending = false;
        if (pointer_inside && !button_down) {
            repick();
        }
    });
}

void Canvas::Impl::track(const QMouseEvent* event) {
    last_pos = event->position();
    last_global = event->globalPosition();
}

void Canvas::bind(ItemId id, EventKind kind, Handler handler) {
    if (impl_->find(id) == nullptr || !handler) {
        return;
    }
    impl_->item_bindings[id].by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::bind_tag(const std::string& tag, EventKind kind, Handler handler) {
    if (!handler) {
        return;
    }
    impl_->tag_bindings[tag].by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::bind_canvas(EventKind kind, Handler handler) {
    if (!handler) {
        return;
    }
    impl_->canvas_bindings.by_kind[kind_index(kind)].push_back(std::move(handler));
}

void Canvas::set_item_cursor(Qt::CursorShape shape) {
    setCursor(QCursor(shape));
}

void Canvas::reset_cursor() {
    setCursor(QCursor(Qt::ArrowCursor));
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || impl_->button_down) {
        return;
    }
    impl_->track(event);
    impl_->pointer_inside = true;
    // The press goes to what is under the pointer now, even if no motion told us yet; enter
    // and leave catch up first so that hover looks and the press agree.
    if (!impl_->repick()) {
        return;
    }
    impl_->button_down = true;
    impl_->grab = impl_->current;
    impl_->dispatch(EventKind::press, impl_->grab, true);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    impl_->track(event);
    if (impl_->button_down) {
        if ((event->buttons() & Qt::LeftButton) == 0) {
            // The release went elsewhere (a popup, a lost grab): end the drag quietly.
            impl_->button_down = false;
            impl_->grab = kNoItem;
            impl_->pointer_inside = rect().contains(event->position().toPoint());
            impl_->repick();
            return;
        }
        impl_->dispatch(EventKind::motion, impl_->grab, true);
        return;
    }
    impl_->pointer_inside = true;
    impl_->repick();
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !impl_->button_down) {
        return;
    }
    impl_->track(event);
    if (!impl_->dispatch(EventKind::release, impl_->grab, true)) {
        return;
    }
    impl_->button_down = false;
    impl_->grab = kNoItem;
    impl_->pointer_inside = rect().contains(event->position().toPoint());
    impl_->repick();
}

void Canvas::enterEvent(QEnterEvent* event) {
    impl_->last_pos = event->position();
    impl_->last_global = event->globalPosition();
    impl_->pointer_inside = true;
    if (!impl_->dispatch(EventKind::enter, kNoItem, true)) {
        return;
    }
    if (!impl_->button_down) {
        impl_->repick();
    }
}

void Canvas::leaveEvent(QEvent*) {
    impl_->pointer_inside = false;
    if (!impl_->button_down && !impl_->repick()) {
        return;
    }
    impl_->dispatch(EventKind::leave, kNoItem, true);
}

}  // namespace toolkit
