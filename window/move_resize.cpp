// Moving the unpinned widget, and resizing it through a ghost circle.

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "platform/shell.h"
#include "toolkit/widgets.h"
#include "window/face_scale.h"
#include "window/ghost_window.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdint>
#include <memory>

using toolkit::Event;
using toolkit::EventKind;

namespace {

// Screen coordinates are far inside this on every desktop (X11 keeps them in 16 bits), but an
// event can carry any int: the difference of two of them overflows int, and Qt's geometry
// arithmetic (right = x + width - 1) overflows near the ends of int.
constexpr std::int64_t kFarthest = std::int64_t{1} << 24;

// How long a desktop gets to answer a resize before the window is placed anyway.
constexpr int kDesktopAnswerMs = 1000;

int clamp_far(std::int64_t value) {
    return static_cast<int>(std::clamp(value, -kFarthest, kFarthest));
}

}  // namespace

void VelmoraClicks::bind_move_handlers() {
    const auto press = [this](const Event& event) { start_move(event); };
    const auto motion = [this](const Event& event) { do_move(event); };

    face.canvas->bind_tag("draggable", EventKind::press, press);
    face.canvas->bind_tag("draggable", EventKind::motion, motion);
    face.canvas->bind_tag("draggable", EventKind::enter, [this](const Event&) {
        if (!face.is_locked)
            face.canvas->set_item_cursor(Qt::SizeAllCursor);
    });
    face.canvas->bind_tag("draggable", EventKind::leave,
                          [this](const Event&) { face.canvas->reset_cursor(); });

    // The widgets' own bindings see presses on their bare area only: the tabs, the column
    // frames, the entries and the footer's labels keep theirs.
    for (QWidget* widget :
         {static_cast<QWidget*>(face.tab_frame), static_cast<QWidget*>(face.inputs_frame),
          static_cast<QWidget*>(face.footer), static_cast<QWidget*>(face.lbl_target),
          static_cast<QWidget*>(face.lbl_delay)}) {
        toolkit::bind(widget, EventKind::press, press);
        toolkit::bind(widget, EventKind::motion, motion);
    }
}

namespace {

// Sway ignores an X11 program's own moves (and centres a resized window): its IPC places the
// window there, after Qt has been told where it is meant to be. Racy there, for sway may centre
// the window after the IPC's move: only for a drag the desktop would not run itself.
void place(QWidget* root, int x, int y) {
    root->move(x, y);
    platform::place_window_through_desktop(x, y);
}

// Places the window that was just given a new side. Where the desktop centres a window at each
// move or resize it asks for (Sway), the place is the desktop's to set, and only once it has
// answered the resize: placed before that, the centring could come after the place.
void place_resized(QWidget* root, bool side_changed, int x, int y) {
    QWindow* handle = root->windowHandle();
    if (!platform::desktop_runs_drags() || handle == nullptr) {
        root->move(x, y);
        return;
    }
    if (!side_changed) {
        platform::place_window_through_desktop(x, y);
        return;
    }
    // The answer is the configure that reports this width (an answer to an earlier resize of a
    // quick series would come too soon). One that never comes (a desktop that kept the old side)
    // must not leave the window unplaced.
    auto* waiting = new QObject(handle);
    auto done = std::make_shared<bool>(false);
    const auto place_once = [waiting, done, x, y] {
        if (*done)
            return;
        *done = true;
        platform::place_window_through_desktop(x, y);
        waiting->deleteLater();
    };
    QObject::connect(handle, &QWindow::widthChanged, waiting,
                     [place_once, side = root->width()](int width) {
                         if (width == side)
                             place_once();
                     });
    QTimer::singleShot(kDesktopAnswerMs, waiting, place_once);
}

}  // namespace

void VelmoraClicks::start_move(const Event& event) {
    if (face.is_locked)
        return;
    window.desktop_drag = false;
    window.start_x = clamp_far(std::int64_t{event.x_root} - root->x());
    window.start_y = clamp_far(std::int64_t{event.y_root} - root->y());
}

void VelmoraClicks::do_move(const Event& event) {
    if (face.is_locked || window.desktop_drag)
        return;
    // Where every move of the program's own would be undone, the desktop moves the window with
    // the pointer instead, until the release. Asked once the pointer has gone a drag's distance,
    // not at the press: a desktop that heard of it only after a click's release would drag the
    // widget about until the next one.
    if (QWindow* handle = root->windowHandle();
        platform::desktop_runs_drags() && handle != nullptr) {
        const QPoint travel(clamp_far(std::int64_t{event.x_root} - root->x() - window.start_x),
                            clamp_far(std::int64_t{event.y_root} - root->y() - window.start_y));
        if (travel.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return;
        if (handle->startSystemMove()) {
            window.desktop_drag = true;
            return;
        }
    }
    // Not kept on the screen: a monitor left of or above the primary one has negative
    // coordinates, and a widget parked partly off the screen stays there.
    place(root, clamp_far(std::int64_t{event.x_root} - window.start_x),
          clamp_far(std::int64_t{event.y_root} - window.start_y));
}

void VelmoraClicks::start_resize(const Event& event) {
    if (face.is_locked)
        return;
    // A ghost whose release never came (the pointer taken away mid-drag) would otherwise stay
    // on top of everything with nothing left to remove it.
    delete window.ghost.data();

    window.start_size = window.size;
    window.current_ghost_size = window.size;
    window.center_x_abs = root->x() + window.size / 2.0;
    window.center_y_abs = root->y() + window.size / 2.0;
    window.start_dist =
        window::distance(window.center_x_abs, window.center_y_abs, event.x_root, event.y_root);

    auto* shown = new window::GhostWindow(
        root, root->pos(), window.size, app::qcolor(window.trans_color),
        app::qcolor(colours().accent), root->testAttribute(Qt::WA_TranslucentBackground));
    window.ghost = shown;
    window.ghost_canvas = shown->canvas();
    window.ghost_oval = shown->oval();
    shown->show();
}

void VelmoraClicks::do_resize(const Event& event) {
    if (face.is_locked || window.ghost.isNull())
        return;
    const double d =
        window::distance(window.center_x_abs, window.center_y_abs, event.x_root, event.y_root);
    const int n = window::ghost_side(window.start_size, window.start_dist, d, window.min_size,
                                     window.max_size);
    if (n == window.current_ghost_size)
        return;
    window.current_ghost_size = n;
    const QPoint top_left(window::edge_about(window.center_x_abs, n),
                          window::edge_about(window.center_y_abs, n));
    qobject_cast<window::GhostWindow*>(window.ghost.data())->set_square(top_left, n);
}

void VelmoraClicks::end_resize(const Event&) {
    if (window.ghost.isNull())
        return;
    const bool side_changed = window.current_ghost_size != window.size;
    window.size = window.current_ghost_size;
    root->setFixedSize(window.size, window.size);
    place_resized(root, side_changed, window::edge_about(window.center_x_abs, window.size),
                  window::edge_about(window.center_y_abs, window.size));
    apply_scale();
    draw_side_sliders();

    delete window.ghost.data();
    window.ghost_canvas = nullptr;
    window.ghost_oval = toolkit::kNoItem;

    // The see-through shape is made from what the window shows, so only once the face has
    // its new size and places.
    toolkit::settle_layout();
    apply_colour_key();
}

void VelmoraClicks::resize_to(int side) {
    const int n = std::clamp(side, window.min_size, window.max_size);
    // Not in the middle of a drag, whose release would then place the window once more.
    if (face.is_locked || !window.ghost.isNull() || n == window.size)
        return;
    // About the window's centre, where a resize's release places it.
    window.center_x_abs = root->x() + window.size / 2.0;
    window.center_y_abs = root->y() + window.size / 2.0;
    window.size = n;
    root->setFixedSize(n, n);
    place_resized(root, true, window::edge_about(window.center_x_abs, n),
                  window::edge_about(window.center_y_abs, n));
    apply_scale();
    draw_side_sliders();
    toolkit::settle_layout();
    apply_colour_key();
    face.canvas->notify_control(face.resize_control, QAccessible::ValueChanged);
}
