#include "window/ghost_window.h"

#include <QEvent>
#include <QTimer>

#include "toolkit/shape.h"

namespace window {

namespace {

QRectF circle_box(int side) {
    const double inset = GhostWindow::kInset;
    return QRectF(QPointF(inset, inset), QPointF(side - inset, side - inset));
}

}  // namespace

GhostWindow::GhostWindow(QWidget* owner, QPoint top_left, int side, const QColor& key,
                         const QColor& accent, bool alpha)
    : QWidget(owner,
              // Bypassing the window manager keeps it where it is put, negative coordinates
              // too, above everything, out of the taskbar and away from the focus: it is a
              // picture that follows the pointer, not a window the user works with.
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                  Qt::WindowDoesNotAcceptFocus | Qt::BypassWindowManagerHint),
      key_(key) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground, alpha);
    setAutoFillBackground(!alpha);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, key);
    setPalette(colours);

    canvas_ = new toolkit::Canvas(this);
    canvas_->set_background(alpha ? QColor() : key);
    oval_ = canvas_->create_oval(circle_box(side), QColor(), accent, kOutlineWidth);
    canvas_->set_dash(oval_, {kDash, kDash});
    // Drawn on the colour key: a smoothed edge would leave dark blended pixels in the shape.
    canvas_->set_smooth(oval_, false);
    set_square(top_left, side);
}

bool GhostWindow::event(QEvent* event) {
    // A square put on a screen of another ratio is known to be there only once the window
    // system says so, after the shape for the old ratio was made; a ghost made there outright
    // starts on its owner's screen. Qt tells every widget of a window that changed screen.
    if (event->type() == QEvent::ScreenChangeInternal)
        QTimer::singleShot(0, this, [this] { reshape(); });
    return QWidget::event(event);
}

void GhostWindow::set_square(QPoint top_left, int side) {
    setGeometry(top_left.x(), top_left.y(), side, side);
    canvas_->setGeometry(0, 0, side, side);
    canvas_->set_box(oval_, circle_box(side));
    reshape();
}

void GhostWindow::reshape() {
    // Without a colour key on X11 the key-coloured pixels are cut away by the window's shape;
    // anything else would leave a dark square around the circle.
    toolkit::apply_key_shape(this, key_);
}

}  // namespace window
