#pragma once
// The main window's side and colour key, and what a move or a ghost resize keeps while it
// lasts. Starting values are the default member values below and are written nowhere else.

#include <QPointer>
#include <QWidget>

#include <string>
#include <string_view>

#include "app/palette.h"
#include "toolkit/canvas.h"
#include "window/face_scale.h"

namespace window {

struct WindowState {
    // The side of the square window in logical pixels, kept within [min_size, max_size].
    int size = kDesignSize;
    int min_size = 200;
    int max_size = 800;
    std::string trans_color{app::kTransColor};
    // Up while the window first shows, so that this map does not count as a restore.
    bool _startup_flag = false;

    // Moving and resizing; set at the press that starts one, read while it lasts.
    int start_x = 0;
    int start_y = 0;
    // The desktop itself runs the move begun at the last press; the program sees none of it.
    bool desktop_drag = false;
    int start_size = 0;
    int current_ghost_size = 0;
    double center_x_abs = 0.0;
    double center_y_abs = 0.0;
    double start_dist = 0.0;

    QPointer<QWidget> ghost;
    toolkit::Canvas* ghost_canvas = nullptr;  // valid only while `ghost` holds a window
    toolkit::ItemId ghost_oval = toolkit::kNoItem;
};

}  // namespace window
