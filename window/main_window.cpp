// The main window's attributes as the face changes them: always-on-top, the colour key, the
// taskbar presence, minimising and restoring.

#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <memory>

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "platform/shell.h"
#include "toolkit/shape.h"
#include "toolkit/widgets.h"

namespace {

// Sees the main window's map events: those of the window itself and those of every widget
// inside it, each reported with the widget that was mapped. A QEvent::Show is what Qt gives a
// window when it is shown and when it comes back from being minimised.
class MapWatcher final : public QObject {
public:
    MapWatcher(QObject* parent, VelmoraClicks& record) : QObject(parent), record_(record) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType())
            record_.restore_window(static_cast<const QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }

private:
    VelmoraClicks& record_;
};

}  // namespace

void VelmoraClicks::set_window_flag(Qt::WindowType flag, bool on) {
    QWindow* handle = root->windowHandle();
    if (handle == nullptr) {
        // No native window yet: nothing to re-create, the flag is read when it is made.
        root->setWindowFlag(flag, on);
        return;
    }
    // QWidget::setWindowFlags would destroy and re-create the native window, unmapping it on
    // the way (it would lose its shape and its place in the stacking order). QWindow::setFlags
    // changes the live window in place; the widget's own copy is brought in line beside it.
    Qt::WindowFlags flags = root->windowFlags();
    if (flags.testFlag(flag) == on)
        return;
    flags.setFlag(flag, on);
    root->overrideWindowFlags(flags);
    handle->setFlags(flags);
}

void VelmoraClicks::set_always_on_top(bool on_top) {
    // Qt passes the flag of a live window on to the window manager (X11: _NET_WM_STATE_ABOVE;
    // Windows: the topmost band).
    set_window_flag(Qt::WindowStaysOnTopHint, on_top);
}

void VelmoraClicks::minimize_to_taskbar(const toolkit::Event&) {
    // Sway has no minimising and no taskbar, and ignores the request: its scratchpad is the
    // place it keeps windows out of sight in.
    if (platform::desktop_has_scratchpad() && platform::hide_in_scratchpad())
        return;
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
    toolkit::apply_key_shape(root, app::qcolor(window.trans_color));
}

void VelmoraClicks::set_appwindow() {
    if (root == nullptr)
        return;
    if (platform::frameless_window_needs_minimize_hint())
        set_window_flag(Qt::WindowMinimizeButtonHint, true);
    platform::make_app_window(toolkit::native_window(root));
    // A title change makes the shell refresh the window's taskbar button.
    const QString title = root->windowTitle();
    root->setWindowTitle(title + QLatin1Char(' '));
    root->setWindowTitle(title);
}

void VelmoraClicks::restore_window(const QWidget* mapped) {
    if (mapped != root.data() || window._startup_flag)
        return;
    // Each map starts a timer of its own; none is merged with or cancels another.
    if (start_one_shot)
        start_one_shot(10, [this] { _apply_restore(); });
    else
        QTimer::singleShot(10, root.data(), [this] { _apply_restore(); });
}

void VelmoraClicks::_apply_restore() {
    if (root == nullptr)
        return;
    set_window_flag(Qt::FramelessWindowHint, true);
    apply_colour_key();
    // The pin as it is now, not as it was when the window came back.
    set_always_on_top(face.is_locked);
    set_appwindow();
}

void VelmoraClicks::watch_map() {
    auto* watcher = new MapWatcher(root, *this);
    root->installEventFilter(watcher);
    for (QWidget* child : root->findChildren<QWidget*>())
        child->installEventFilter(watcher);
}

void VelmoraClicks::watch_screen() {
    // The shape and the logo are made in device pixels: a move to a screen of another ratio,
    // or a new ratio on the same screen, needs both made again. The face is laid out anew
    // (which resamples the logo from its source at the new ratio) and settled before the
    // shape is taken from it.
    QWindow* handle = root->windowHandle();
    if (handle == nullptr)
        return;
    const auto rescale = [this] {
        QTimer::singleShot(0, root.data(), [this] {
            // Moved by the window manager rather than by the program (a keyboard move, a
            // placement at start), the window keeps its device size, and Qt takes that as the
            // logical size at the new ratio: at ratio 2 the widget would show a quarter of the
            // face. Its side is `size` logical pixels whatever the screen.
            root->resize(window.size, window.size);
            apply_scale();
            toolkit::settle_layout();
            apply_colour_key();
        });
    };
    // Only the current screen's density counts; one connection, moved along with the window,
    // or every screen visited would add another relayout per change.
    auto density = std::make_shared<QMetaObject::Connection>();
    const auto follow = [this, rescale, density](QScreen* screen) {
        QObject::disconnect(*density);
        if (screen != nullptr)
            *density =
                QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, root.data(), rescale);
    };
    QObject::connect(handle, &QWindow::screenChanged, root.data(), [follow, rescale](QScreen* s) {
        follow(s);
        rescale();
    });
    follow(handle->screen());
}
