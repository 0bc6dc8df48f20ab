// The main window's attributes as the face changes them.

#include <QEvent>

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "toolkit/shape.h"

void VelmoraClicks::set_always_on_top(bool on_top) {
    const bool shown = root->isVisible();
    root->setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    // Changing a window flag hides a shown window (it is re-created); show it again in place.
    if (shown)
        root->show();
}

void VelmoraClicks::minimize_to_taskbar(const toolkit::Event&) {
    root->showMinimized();
}

void VelmoraClicks::close_window() {
    stop_actions();
    root->close();
}

namespace {

// Sees the main window's close, whichever way it comes (the close glyph, or the platform's
// close request from a newer copy), before the window is destroyed.
class CloseWatcher final : public QObject {
public:
    CloseWatcher(QObject* parent, VelmoraClicks& record) : QObject(parent), record_(record) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close)
            record_.stop_actions();
        return QObject::eventFilter(watched, event);
    }

private:
    VelmoraClicks& record_;
};

}  // namespace

void VelmoraClicks::watch_close() {
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->installEventFilter(new CloseWatcher(root, *this));
}

void VelmoraClicks::apply_colour_key() {
    // X11 has no colour key: the window's shape leaves out every pixel of exactly the key
    // colour, which makes those pixels see-through and lets pointer input through to the
    // window below, as a colour key does on Windows.
    toolkit::apply_key_shape(root, app::qcolor(trans_color));
}

void VelmoraClicks::set_appwindow() {}

void VelmoraClicks::restore_window(const QWidget*) {}

void VelmoraClicks::_apply_restore() {}
