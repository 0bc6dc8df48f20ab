/*
 * Lets the keyboard operate a window that mixes child widgets with controls drawn on a canvas. A
 * filter on the application catches the keys: Tab walks the stops in reading order, Space or Enter
 * activates on release, and the arrow keys change a value. A stop is a widget or the index of a
 * canvas control, and the current one is not stored but read back from Qt's focus and the canvas.
 * The ring is derived from that state, painted by an overlay as large as the window, and hidden by
 * a mouse press. Widgets take part only once registered.
 */
#include "toolkit/keyboard_focus.h"

#include <QApplication>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "toolkit/reading_order.h"

namespace toolkit {
namespace {

// The ring, drawn over every other child of the window. A QFocusFrame, because Qt leaves that
// out of the accessibility tree and passes the mouse through it.
class RingOverlay final : public QFocusFrame {
public:
    RingOverlay(QWidget* window, const KeyboardFocus& owner) : QFocusFrame(window), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(window->rect());
        // This puts the overlay above the children that exist now; a child created later is
        // stacked above it.
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The ring is worked out afresh at each paint, so the overlay keeps no copy that could go
        // stale.
        const auto ring = owner_.ring();
        if (!ring)
            return;
        QPainter p(this);
        // Hard edges: every pixel of the ring is the ring's colour, never a blend with the face.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(
            QPen(owner_.ring_colour(), ring->width, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        if (ring->round)
            p.drawEllipse(ring->box);
        else
            p.drawRect(ring->box);
    }

private:
    const KeyboardFocus& owner_;
};

bool is_activation_key(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

// `design_side` is held to at least 1 because ring() divides by it. The window owns this object as
// a QObject child, and Qt drops the event filter when it is deleted.
KeyboardFocus::KeyboardFocus(QWidget* window, Canvas* canvas, std::function<QColor()> ring_colour,
                             int design_side, double ring_width)
    : QObject(window),
      window_(window),
      canvas_(canvas),
      ring_colour_(std::move(ring_colour)),
      design_side_(std::max(1, design_side)),
      ring_width_(ring_width) {
    overlay_ = new RingOverlay(window, *this);
    // The application's filter: key events go to whichever widget has the focus, or to the
    // window itself when none has.
    QCoreApplication::instance()->installEventFilter(this);
}

// Held as a QPointer: a widget deleted later reads as null and is skipped.
void KeyboardFocus::add(QWidget* widget) {
    if (widget != nullptr)
        widgets_.emplace_back(widget);
}

const AccessibleControl* KeyboardFocus::control_of(const Stop& stop) const {
    if (stop.widget != nullptr)
        return description_of(stop.widget);
    return canvas_ != nullptr ? canvas_->control(stop.control) : nullptr;
}

// isVisible() is false also when a parent is hidden, so stops on a hidden page drop out.
bool KeyboardFocus::present(const Stop& stop) const {
    if (stop.widget != nullptr)
        return stop.widget->isVisible() && stop.widget->isEnabled();
    return canvas_ != nullptr && canvas_->isVisible() && canvas_->control_present(stop.control);
}

// Everything is converted to window coordinates, so that widgets and canvas controls can be sorted
// together and the overlay can use the result directly.
QRectF KeyboardFocus::box_of(const Stop& stop) const {
    if (window_ == nullptr)
        return {};
    if (stop.widget != nullptr)
        return QRectF(stop.widget->mapTo(window_.data(), QPoint(0, 0)), stop.widget->size());
    if (canvas_ == nullptr)
        return {};
    return canvas_->control_box(stop.control)
        .translated(canvas_->mapTo(window_.data(), QPoint(0, 0)));
}

// Built anew on each call, so moved, hidden or disabled stops are accounted for. Canvas controls
// that offer neither an action nor a value are left out.
std::vector<KeyboardFocus::Stop> KeyboardFocus::order() const {
    std::vector<Stop> stops;
    for (const QPointer<QWidget>& w : widgets_) {
        if (w != nullptr && present(Stop{w.data(), -1}))
            stops.push_back(Stop{w.data(), -1});
    }
    if (canvas_ != nullptr) {
        for (int i = 0; i < canvas_->control_count(); ++i) {
            const AccessibleControl* c = canvas_->control(i);
            const Stop stop{nullptr, i};
            if (c != nullptr && (c->activate || c->value) && present(stop))
                stops.push_back(stop);
        }
    }
    std::vector<QRectF> boxes;
    boxes.reserve(stops.size());
    for (const Stop& s : stops)
        boxes.push_back(box_of(s));
    std::vector<Stop> ordered;
    // reading_order() gives indices into `boxes`, which runs parallel to `stops`.
    for (const std::size_t i : reading_order(boxes))
        ordered.push_back(stops[i]);
    return ordered;
}

// Focus on an unregistered widget, or on the canvas with no control chosen, gives an invalid stop.
KeyboardFocus::Stop KeyboardFocus::current() const {
    QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr)
        return {};
    if (focused == canvas_.data())
        return canvas_->focused_control() >= 0 ? Stop{nullptr, canvas_->focused_control()} : Stop{};
    for (const QPointer<QWidget>& w : widgets_) {
        if (w.data() == focused)
            return Stop{focused, -1};
    }
    return {};
}

void KeyboardFocus::focus(const Stop& stop) {
    if (canvas_ == nullptr || !stop.valid())
        return;
    if (stop.widget != nullptr) {
        canvas_->set_focused_control(-1);
        stop.widget->setFocus(Qt::TabFocusReason);
    } else {
        // The control is chosen before the focus moves, because the FocusIn event reaches
        // eventFilter(), whose refresh() reads current().
        canvas_->set_focused_control(stop.control);
        canvas_->setFocus(Qt::TabFocusReason);
    }
    ring_shown_ = true;
    // Needed besides the refresh on FocusIn: moving between two canvas controls leaves Qt's focus
    // where it is and sends no such event.
    refresh();
}

void KeyboardFocus::focus_next(bool forward) {
    const std::vector<Stop> stops = order();
    if (stops.empty())
        return;
    const Stop now = current();
    const auto at = std::find(stops.begin(), stops.end(), now);
    std::size_t next = 0;
    const std::size_t n = stops.size();
    // With the focus outside the list, forward starts at the first stop and backward at the last.
    if (at == stops.end()) {
        next = forward ? 0 : n - 1;
    } else {
        const auto i = static_cast<std::size_t>(at - stops.begin());
        // Both ends wrap. With 4 stops, back from 0 gives (0 + 3) % 4 = 3. Adding n - 1 keeps the
        // unsigned index from going below zero.
        next = forward ? (i + 1) % n : (i + n - 1) % n;
    }
    focus(stops[next]);
}

void KeyboardFocus::swallow_next_key_press() {
    swallow_ = true;
}

void KeyboardFocus::stop_swallowing() {
    swallow_ = false;
}

std::optional<KeyboardFocus::Ring> KeyboardFocus::ring() const {
    if (!ring_shown_ || window_ == nullptr)
        return std::nullopt;
    const Stop now = current();
    if (!now.valid() || !present(now))
        return std::nullopt;
    const double scale = window_->width() / static_cast<double>(design_side_);
    Ring r;
    // The stroke grows with the window but never gets thinner than `ring_width_`. For a width of 2
    // and a design side of 400, a window 600 wide gives 3 and one 200 wide still gives 2.
    r.width = std::max(ring_width_, std::round(ring_width_ * scale));
    if (now.widget != nullptr) {
        // Just outside the widget: its stroke's inner edge meets the widget's edge.
        const double out = r.width / 2.0;
        r.box = box_of(now).adjusted(-out, -out, out - 1.0, out - 1.0);
        return r;
    }
    // A circle about the item, clear of it by one stroke.
    QRectF box = canvas_->control_ring_box(now.control)
                     .translated(canvas_->mapTo(window_.data(), QPoint(0, 0)));
    // The box is the middle of the stroke. For an item 20 by 12 and a stroke of 2, the radius is
    // 10 + 3 = 13, so the inner edge lies at 12, one stroke clear of the item.
    const double radius = std::max(box.width(), box.height()) / 2.0 + r.width * 1.5;
    const QPointF c = box.center();
    r.box = QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    r.round = true;
    return r;
}

void KeyboardFocus::refresh() {
    if (overlay_ == nullptr || window_ == nullptr)
        return;
    if (overlay_->geometry() != window_->rect())
        overlay_->setGeometry(window_->rect());
    // Only where a ring was or is: the overlay lies over every widget of the window, and a
    // repaint of all of it on each motion of a slider drag would redraw them all.
    const auto now = ring();
    const auto area = [](const std::optional<Ring>& r) {
        if (!r)
            return QRect();
        // Half the stroke lies outside the box; the full width plus 2 leaves room for rounding.
        const double out = r->width + 2.0;
        return r->box.adjusted(-out, -out, out, out).toAlignedRect();
    };
    // The old ring's area is included so that it is wiped when the ring moves or goes.
    const QRect dirty = area(painted_).united(area(now));
    painted_ = now;
    if (!dirty.isEmpty())
        overlay_->update(dirty);
}

// The application's filter also sees other windows, and objects that are not widgets, such as the
// QWindow a key passes through first. Those are turned away here, which also makes the cast below
// valid.
bool KeyboardFocus::in_window(QObject* object) const {
    if (window_ == nullptr || object == nullptr || !object->isWidgetType())
        return false;
    return static_cast<QWidget*>(object)->window() == window_.data();
}

// True consumes the key. False lets it go on to the focused widget, so a text field still receives
// its characters.
bool KeyboardFocus::key_press(QKeyEvent* event) {
    if (swallow_) {
        swallow_ = false;
        // Forgetting the armed key as well keeps a later release from activating anything.
        pending_key_ = 0;
        return true;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Shift+Tab may arrive as Backtab or as Tab with Shift, and both go backward. With Ctrl, Alt
    // or Meta the key is not taken as a move.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        pending_key_ = 0;
        focus_next(key == Qt::Key_Tab && (mods & Qt::ShiftModifier) == 0);
        return true;
    }
    const Stop now = current();
    const AccessibleControl* c = control_of(now);
    if (c == nullptr || !present(now))
        return false;
    if (is_activation_key(key) && c->activate) {
        // The press only arms the key; key_release() runs the action. Repeats are consumed without
        // arming, so holding the key acts once.
        if (!event->isAutoRepeat())
            pending_key_ = key;
        return true;
    }
    if (c->value && c->value->set && c->value->get) {
        double step = 0.0;
        if (key == Qt::Key_Right || key == Qt::Key_Up)
            step = c->value->keyboard_step;
        else if (key == Qt::Key_Left || key == Qt::Key_Down)
            step = -c->value->keyboard_step;
        if (step != 0.0) {
            // The copy keeps the function alive while it runs, even if the call replaces the
            // control it came from.
            const auto set = c->value->set;
            set(clamped_value(*c->value, c->value->get() + step));
            ring_shown_ = true;
            refresh();
            return true;
        }
    }
    return false;
}

bool KeyboardFocus::key_release(QKeyEvent* event) {
    // Only the release of the armed key counts. Space pressed, then Tab, then Space released does
    // nothing, because Tab cleared `pending_key_`.
    if (event->isAutoRepeat() || pending_key_ == 0 || event->key() != pending_key_)
        return false;
    pending_key_ = 0;
    const Stop now = current();
    const AccessibleControl* c = control_of(now);
    if (c == nullptr || !c->activate || !present(now))
        return true;
    ring_shown_ = true;
    refresh();
    // A copy: the action may close the window, which ends this object and its controls.
    const auto activate = c->activate;
    // No member may be touched after this call, which is why the ring is refreshed before it.
    activate();
    return true;
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            return in_window(watched) && key_press(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return in_window(watched) && key_release(static_cast<QKeyEvent*>(event));
        case QEvent::ShortcutOverride:
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // Only the ring goes; the focus stays, and the next keyboard move or action shows the
            // ring again.
            if (ring_shown_ && in_window(watched)) {
                ring_shown_ = false;
                refresh();
            }
            return false;
        case QEvent::WindowDeactivate:
            // The release may go to another window, so an armed key must not wait for it.
            if (watched == window_.data()) {
                swallow_ = false;
                pending_key_ = 0;
            }
            return false;
        case QEvent::Resize:
            if (watched == window_.data())
                refresh();
            return false;
        // Focus also moves by clicks and by calls made elsewhere, and the ring has to follow those
        // as well.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            if (in_window(watched))
                refresh();
            return false;
        default:
            return false;
    }
}

}  // namespace toolkit
