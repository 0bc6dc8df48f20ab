#pragma once
// The ghost shown during a resize: a dashed circle on an otherwise see-through square window
// that previews the widget's next size. The main window stays untouched until the release.

#include <QColor>
#include <QPoint>
#include <QWidget>

#include "toolkit/canvas.h"

namespace window {

class GhostWindow final : public QWidget {
    Q_OBJECT
public:
    // The circle's inset, outline width and dash are the same at every side.
    static constexpr double kInset = 10;
    static constexpr double kOutlineWidth = 4;
    static constexpr double kDash = 4;

    // A top-level window owned by `owner` (so it ends with it), covering the square of `side`
    // at `top_left` in screen coordinates. `key` is the colour key: the window's background
    // and everything but the circle. `accent` is the circle's outline. With `alpha` the rest is
    // see-through by its alpha as well, for servers that make nothing of a shape (XWayland on
    // wlroots), as the owner's own window is. Not yet shown.
    GhostWindow(QWidget* owner, QPoint top_left, int side, const QColor& key, const QColor& accent,
                bool alpha = false);

    toolkit::Canvas* canvas() const { return canvas_; }
    toolkit::ItemId oval() const { return oval_; }

    // Moves and resizes the window; the circle follows and the see-through shape is remade.
    void set_square(QPoint top_left, int side);

protected:
    bool event(QEvent* event) override;

private:
    void reshape();

    QColor key_;
    toolkit::Canvas* canvas_ = nullptr;
    toolkit::ItemId oval_ = toolkit::kNoItem;
};

}  // namespace window
