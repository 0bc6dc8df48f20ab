// Moving the unpinned widget, and resizing it through a ghost circle.

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "toolkit/widgets.h"
#include "window/face_scale.h"
#include "window/ghost_window.h"

#include <algorithm>
#include <cstdint>

using toolkit::Event;
using toolkit::EventKind;

namespace {

// Screen coordinates are far inside this on every desktop (X11 keeps them in 16 bits), but an
// event can carry any int: the difference of two of them overflows int, and Qt's geometry
// arithmetic (right = x + width - 1) overflows near the ends of int.
constexpr std::int64_t kFarthest = std::int64_t{1} << 24;

int clamp_far(std::int64_t value) {
    return static_cast<int>(std::clamp(value, -kFarthest, kFarthest));
}

}  // namespace

void VelmoraClicks::bind_move_handlers() {
    const auto press = [this](const Event& event) { start_move(event); };
    const auto motion = [this](const Event& event) { do_move(event); };

    canvas->bind_tag("draggable", EventKind::press, press);
    canvas->bind_tag("draggable", EventKind::motion, motion);
    canvas->bind_tag("draggable", EventKind::enter, [this](const Event&) {
        if (!is_locked)
            canvas->set_item_cursor(Qt::SizeAllCursor);
    });
    canvas->bind_tag("draggable", EventKind::leave,
                     [this](const Event&) { canvas->reset_cursor(); });

    // The widgets' own bindings see presses on their bare area only: the tabs, the column
    // frames, the entries and the footer's labels keep theirs.
    for (QWidget* widget : {static_cast<QWidget*>(tab_frame), static_cast<QWidget*>(inputs_frame),
                            static_cast<QWidget*>(footer), static_cast<QWidget*>(lbl_target),
                            static_cast<QWidget*>(lbl_delay)}) {
        toolkit::bind(widget, EventKind::press, press);
        toolkit::bind(widget, EventKind::motion, motion);
    }
}

void VelmoraClicks::start_move(const Event& event) {
    if (is_locked)
        return;
    start_x = clamp_far(std::int64_t{event.x_root} - root->x());
    start_y = clamp_far(std::int64_t{event.y_root} - root->y());
}

void VelmoraClicks::do_move(const Event& event) {
    if (is_locked)
        return;
    // Not kept on the screen: a monitor left of or above the primary one has negative
    // coordinates, and a widget parked partly off the screen stays there.
    root->move(clamp_far(std::int64_t{event.x_root} - start_x),
               clamp_far(std::int64_t{event.y_root} - start_y));
}

void VelmoraClicks::start_resize(const Event& event) {
    if (is_locked)
        return;
    // A ghost whose release never came (the pointer taken away mid-drag) would otherwise stay
    // on top of everything with nothing left to remove it.
    delete ghost.data();

    start_size = size;
    current_ghost_size = size;
    center_x_abs = root->x() + size / 2.0;
    center_y_abs = root->y() + size / 2.0;
    start_dist = window::distance(center_x_abs, center_y_abs, event.x_root, event.y_root);

    auto* shown = new window::GhostWindow(root, root->pos(), size, app::qcolor(trans_color),
                                          app::qcolor(clr_accent));
    ghost = shown;
    ghost_canvas = shown->canvas();
    ghost_oval = shown->oval();
    shown->show();
}

void VelmoraClicks::do_resize(const Event& event) {
    if (is_locked || ghost.isNull())
        return;
    const double d = window::distance(center_x_abs, center_y_abs, event.x_root, event.y_root);
    const int n = window::ghost_side(start_size, start_dist, d, min_size, max_size);
    if (n == current_ghost_size)
        return;
    current_ghost_size = n;
    const QPoint top_left(window::edge_about(center_x_abs, n), window::edge_about(center_y_abs, n));
    qobject_cast<window::GhostWindow*>(ghost.data())->set_square(top_left, n);
}

void VelmoraClicks::end_resize(const Event&) {
    if (ghost.isNull())
        return;
    size = current_ghost_size;
    root->setFixedSize(size, size);
    root->move(window::edge_about(center_x_abs, size), window::edge_about(center_y_abs, size));
    apply_scale();
    draw_side_sliders();

    delete ghost.data();
    ghost_canvas = nullptr;
    ghost_oval = toolkit::kNoItem;

    // The see-through shape is made from what the window shows, so only once the face has
    // its new size and places.
    toolkit::settle_layout();
    apply_colour_key();
}
