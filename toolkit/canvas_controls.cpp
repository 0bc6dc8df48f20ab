// Controls drawn as items: where they lie, whether they are present, their keyboard focus, and
// the interface through which assistive technology sees each one.

#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/canvas_impl.h"

namespace toolkit {

using canvas_detail::clamp_extent;

namespace {

// One control of a canvas as assistive technology sees it. It holds the canvas by a guarded
// pointer and its control by index: the canvas deletes it when it goes.
class CanvasControlAccessible final : public QAccessibleInterface,
                                      public QAccessibleActionInterface,
                                      public QAccessibleValueInterface {
public:
    CanvasControlAccessible(Canvas* canvas, int index) : canvas_(canvas), index_(index) {}

    bool isValid() const override { return canvas_ != nullptr && control() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return canvas_ != nullptr ? canvas_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return canvas_ != nullptr ? QAccessible::queryAccessibleInterface(canvas_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const AccessibleControl* c = control();
        if (c == nullptr)
            return {};
        if (t == QAccessible::Name && c->name)
            return c->name();
        if (t == QAccessible::Description && c->description)
            return c->description();
        if (t == QAccessible::Value && c->value && c->value->get)
            return QString::number(current(), 'g', 4);
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (canvas_ == nullptr || !canvas_->control_present(index_))
            return {};
        const QRect local = canvas_->control_box(index_).toAlignedRect();
        return QRect(canvas_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override {
        const AccessibleControl* c = control();
        return c != nullptr ? c->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const AccessibleControl* c = control();
        if (c == nullptr || canvas_ == nullptr) {
            s.invalid = true;
            return s;
        }
        const bool present = canvas_->control_present(index_) && canvas_->isVisible();
        s.invisible = !present;
        s.offscreen = !present;
        s.focusable = static_cast<bool>(c->activate) || c->value.has_value();
        s.focused = canvas_->hasFocus() && canvas_->focused_control() == index_;
        add_choice_states(*c, s);
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        const AccessibleControl* c = control();
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface && c != nullptr && c->value)
            return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Actions: the control's own (press or toggle), a step either way for a value, and the
    // keyboard focus.
    QStringList actionNames() const override {
        QStringList names;
        const AccessibleControl* c = control();
        if (c == nullptr)
            return names;
        if (c->activate)
            names << (c->checked ? toggleAction() : pressAction());
        if (c->value)
            names << increaseAction() << decreaseAction();
        if (state().focusable)
            names << setFocusAction();
        return names;
    }
    void doAction(const QString& name) override {
        const AccessibleControl* c = control();
        if (c == nullptr || canvas_ == nullptr || !canvas_->control_present(index_))
            return;
        if ((name == pressAction() || name == toggleAction()) && c->activate) {
            const auto activate = c->activate;  // the action may change the controls
            activate();
        } else if (name == increaseAction() && c->value) {
            setCurrentValue(current() + c->value->keyboard_step);
        } else if (name == decreaseAction() && c->value) {
            setCurrentValue(current() - c->value->keyboard_step);
        } else if (name == setFocusAction()) {
            canvas_->setFocus(Qt::OtherFocusReason);
            canvas_->set_focused_control(index_);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QVariant currentValue() const override { return current(); }
    void setCurrentValue(const QVariant& value) override {
        const AccessibleControl* c = control();
        if (c == nullptr || !c->value || !c->value->set || canvas_ == nullptr ||
            !canvas_->control_present(index_))
            return;
        bool ok = false;
        const double wanted = value.toDouble(&ok);
        if (!ok)
            return;
        const auto set = c->value->set;
        set(clamped_value(*c->value, wanted));
    }
    QVariant maximumValue() const override {
        const AccessibleControl* c = control();
        return c != nullptr && c->value ? c->value->maximum : 0.0;
    }
    QVariant minimumValue() const override {
        const AccessibleControl* c = control();
        return c != nullptr && c->value ? c->value->minimum : 0.0;
    }
    QVariant minimumStepSize() const override {
        const AccessibleControl* c = control();
        return c != nullptr && c->value ? c->value->step : 0.0;
    }

private:
    const AccessibleControl* control() const {
        return canvas_ != nullptr ? canvas_->control(index_) : nullptr;
    }
    double current() const {
        const AccessibleControl* c = control();
        if (c == nullptr || !c->value || !c->value->get)
            return 0.0;
        return clamped_value(*c->value, c->value->get());
    }

    QPointer<Canvas> canvas_;
    int index_;
};

// The box of an arc's drawn stroke: its end points and every axis crossing within its sweep,
// widened by half the stroke.
QRectF arc_stroke_box(const Item& item) {
    const double extent = clamp_extent(item.extent);
    if (extent == 0.0 || item.box.isEmpty())
        return {};
    const QPointF c = item.box.center();
    const double rx = item.box.width() / 2.0;
    const double ry = item.box.height() / 2.0;
    const auto point = [&](double degrees) {
        const double rad = degrees * std::numbers::pi / 180.0;
        return QPointF(c.x() + rx * std::cos(rad), c.y() - ry * std::sin(rad));
    };
    const double from = std::min(item.start, item.start + extent);
    const double to = std::max(item.start, item.start + extent);
    QRectF box(point(from), point(to));
    box = box.normalized();
    for (double axis = std::ceil(from / 90.0) * 90.0; axis < to; axis += 90.0) {
        const QPointF p = point(axis);
        box = box.united(QRectF(p, p));
    }
    const double half = item.width / 2.0;
    return box.adjusted(-half, -half, half, half);
}

}  // namespace

const Canvas::Impl::Control* Canvas::Impl::find_control(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
        return nullptr;
    return &controls[static_cast<std::size_t>(index)];
}

QRectF Canvas::Impl::drawn_box(const Entry& e) const {
    return e.item.kind == ItemKind::arc ? arc_stroke_box(e.item) : bbox(e);
}

void Canvas::Impl::presence_changed(ItemId id) {
    bool starts_control = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (!controls[i].items.empty() && controls[i].items.front() == id) {
            starts_control = true;
            if (focused_control == static_cast<int>(i) && !self->control_present(focused_control))
                self->update();  // its focus ring goes with it
        }
    }
    if (starts_control && QAccessible::isActive()) {
        // Children came or went: clients re-read the canvas's children.
        QAccessibleEvent event(self, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void Canvas::Impl::forget_controls() {
    for (Control& c : controls) {
        if (c.accessible_id != 0) {
            QAccessible::deleteAccessibleInterface(c.accessible_id);
            c.accessible_id = 0;
        }
    }
}

int Canvas::add_control(AccessibleControl control, std::vector<ItemId> items, ItemId ring_item) {
    impl_->controls.push_back(Impl::Control{std::move(control), std::move(items), ring_item, 0});
    return static_cast<int>(impl_->controls.size()) - 1;
}

int Canvas::control_count() const {
    return static_cast<int>(impl_->controls.size());
}

const AccessibleControl* Canvas::control(int index) const {
    const Impl::Control* c = impl_->find_control(index);
    return c != nullptr ? &c->control : nullptr;
}

bool Canvas::control_present(int index) const {
    const Impl::Control* c = impl_->find_control(index);
    if (c == nullptr || c->items.empty())
        return false;
    const Impl::Entry* first = impl_->find(c->items.front());
    return first != nullptr && !first->item.hidden;
}

QRectF Canvas::control_box(int index) const {
    const Impl::Control* c = impl_->find_control(index);
    QRectF box;
    if (c == nullptr)
        return box;
    for (const ItemId id : c->items) {
        const Impl::Entry* e = impl_->find(id);
        if (e != nullptr && !e->item.hidden)
            box = box.isNull() ? impl_->drawn_box(*e) : box.united(impl_->drawn_box(*e));
    }
    return box;
}

QRectF Canvas::control_ring_box(int index) const {
    const Impl::Control* c = impl_->find_control(index);
    if (c == nullptr)
        return {};
    if (const Impl::Entry* e = impl_->find(c->ring_item))
        return impl_->drawn_box(*e);
    return control_box(index);
}

int Canvas::focused_control() const {
    return impl_->focused_control;
}

void Canvas::set_focused_control(int index) {
    if (impl_->find_control(index) == nullptr)
        index = -1;
    impl_->focused_control = index;
    update();
    if (index >= 0 && hasFocus())
        notify_control(index, QAccessible::Focus);
}

void Canvas::notify_control(int index, QAccessible::Event what) {
    if (!QAccessible::isActive() || impl_->find_control(index) == nullptr)
        return;
    QAccessibleInterface* iface = control_accessible(index);
    if (iface == nullptr)
        return;
    if (what == QAccessible::ValueChanged) {
        const QVariant value =
            iface->valueInterface() != nullptr ? iface->valueInterface()->currentValue() : 0.0;
        QAccessibleValueChangeEvent event(iface, value);
        QAccessible::updateAccessibility(&event);
        return;
    }
    if (what == QAccessible::StateChanged) {
        QAccessible::State changed;
        changed.checked = true;
        changed.selected = true;
        QAccessibleStateChangeEvent event(iface, changed);
        QAccessible::updateAccessibility(&event);
        return;
    }
    QAccessibleEvent event(iface, what);
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface* Canvas::control_accessible(int index) {
    auto* c = const_cast<Impl::Control*>(impl_->find_control(index));
    if (c == nullptr)
        return nullptr;
    if (c->accessible_id == 0)
        c->accessible_id =
            QAccessible::registerAccessibleInterface(new CanvasControlAccessible(this, index));
    return QAccessible::accessibleInterface(c->accessible_id);
}

void Canvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // After Qt's own focus event for the canvas, which it sends once this returns: the control
    // is what a screen reader should end on.
    QTimer::singleShot(0, this, [this] {
        if (hasFocus() && impl_->focused_control >= 0)
            notify_control(impl_->focused_control, QAccessible::Focus);
    });
}

}  // namespace toolkit
