#include "toolkit/accessible.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "toolkit/canvas.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/reading_order.h"
#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::direct_child;

// A described widget's description, kept as a child object so that it ends with the widget.
class ControlRecord final : public QObject {
public:
    ControlRecord(QObject* parent, AccessibleControl control)
        : QObject(parent), control(std::move(control)) {}
    AccessibleControl control;
};

// A widget built from plain parts, told as what it acts as.
class DescribedWidgetAccessible final : public QAccessibleWidget {
public:
    DescribedWidgetAccessible(QWidget* widget, QAccessible::Role plain_role)
        : QAccessibleWidget(widget, plain_role) {}

    QAccessible::Role role() const override {
        const AccessibleControl* c = control();
        return c != nullptr ? c->role : QAccessibleWidget::role();
    }
    QString text(QAccessible::Text t) const override {
        const AccessibleControl* c = control();
        if (t == QAccessible::Name) {
            if (c != nullptr && c->name)
                return c->name();
            if (const auto* label = qobject_cast<const QLabel*>(widget()))
                return label->text();
        }
        if (c != nullptr && t == QAccessible::Description && c->description)
            return c->description();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const AccessibleControl* c = control();
        if (c == nullptr)
            return s;
        // Reached by the keyboard through the face's own focus order, not Qt's focus policy,
        // which would also let a mouse press take the focus.
        if (c->activate)
            s.focusable = true;
        add_choice_states(*c, s);
        return s;
    }
    QStringList actionNames() const override {
        QStringList names;
        const AccessibleControl* c = control();
        if (c != nullptr && c->activate)
            names << (c->checked ? toggleAction() : pressAction()) << setFocusAction();
        return names;
    }
    void doAction(const QString& name) override {
        const AccessibleControl* c = control();
        if (c == nullptr || !c->activate || !widget()->isVisible())
            return;
        if (name == pressAction() || name == toggleAction()) {
            const auto activate = c->activate;  // the action may change the description
            activate();
        } else if (name == setFocusAction()) {
            widget()->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    const AccessibleControl* control() const { return description_of(widget()); }
};

// A canvas: its present controls are its children.
class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(Canvas* canvas) : QAccessibleWidget(canvas, QAccessible::Client) {}

    int childCount() const override { return static_cast<int>(present().size()); }
    QAccessibleInterface* child(int index) const override {
        const std::vector<int> shown = present();
        if (index < 0 || static_cast<std::size_t>(index) >= shown.size())
            return nullptr;
        return canvas()->control_accessible(shown[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<int> shown = present();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (canvas()->control_accessible(shown[i]) == child)
                return static_cast<int>(i);
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (const int index : present()) {
            QAccessibleInterface* c = canvas()->control_accessible(index);
            if (c != nullptr && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const int focused = canvas()->focused_control();
        if (canvas()->hasFocus() && focused >= 0 && canvas()->control_present(focused))
            return canvas()->control_accessible(focused);
        return nullptr;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The focus is the control's, not the surface's that holds it.
        s.focusable = false;
        s.focused = false;
        return s;
    }

private:
    Canvas* canvas() const { return static_cast<Canvas*>(widget()); }
    // The present controls in reading order, as a screen reader's review walks them.
    std::vector<int> present() const {
        std::vector<int> shown;
        std::vector<QRectF> boxes;
        for (int i = 0; i < canvas()->control_count(); ++i) {
            if (canvas()->control_present(i)) {
                shown.push_back(i);
                boxes.push_back(canvas()->control_box(i));
            }
        }
        std::vector<int> ordered;
        for (const std::size_t i : reading_order(boxes))
            ordered.push_back(shown[i]);
        return ordered;
    }
};

// A main window: the widgets laid over the canvas come first, the canvas (which lies under
// them, its controls along the rim and below the rows) last, so that a review reads the rows
// from the top before the glyphs and sliders.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessibleInterface* child(int index) const override {
        const std::vector<QAccessibleInterface*> all = ordered();
        if (index < 0 || static_cast<std::size_t>(index) >= all.size())
            return nullptr;
        return all[static_cast<std::size_t>(index)];
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const std::vector<QAccessibleInterface*> all = ordered();
        const auto at = std::find(all.begin(), all.end(), child);
        return at == all.end() ? -1 : static_cast<int>(at - all.begin());
    }

private:
    std::vector<QAccessibleInterface*> ordered() const {
        std::vector<QAccessibleInterface*> rows;
        std::vector<QAccessibleInterface*> canvases;
        const int n = QAccessibleWidget::childCount();
        for (int i = 0; i < n; ++i) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            if (c == nullptr)
                continue;
            (qobject_cast<Canvas*>(c->object()) != nullptr ? canvases : rows).push_back(c);
        }
        rows.insert(rows.end(), canvases.begin(), canvases.end());
        return rows;
    }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    if (auto* canvas = qobject_cast<Canvas*>(object))
        return new CanvasAccessible(canvas);
    // Every label and frame of the toolkit, described or not: Qt keeps the first interface it
    // made for a widget, and a label announces its text (and so is asked for) as soon as it
    // is made, before the face has described it. Undescribed, they read as Qt's own would.
    auto* widget = static_cast<QWidget*>(object);
    // A plain top-level widget is a main window: Qt would tell it as a bare client area.
    if (widget->isWindow() && widget->metaObject() == &QWidget::staticMetaObject)
        return new WindowAccessible(widget);
    if (qobject_cast<Label*>(object) != nullptr)
        return new DescribedWidgetAccessible(widget, QAccessible::StaticText);
    if (qobject_cast<Frame*>(object) != nullptr)
        return new DescribedWidgetAccessible(widget, QAccessible::Grouping);
    return nullptr;
}

}  // namespace

void describe(QWidget* widget, AccessibleControl control) {
    if (widget == nullptr)
        return;
    if (auto* record = direct_child<ControlRecord>(widget)) {
        record->control = std::move(control);
        return;
    }
    new ControlRecord(widget, std::move(control));
}

const AccessibleControl* description_of(const QWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    const auto* record = direct_child<ControlRecord>(const_cast<QWidget*>(widget));
    return record != nullptr ? &record->control : nullptr;
}

void install_accessibility() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(factory);
        installed = true;
    }
}

void notify_state_changed(QWidget* widget) {
    if (widget == nullptr || !QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.checked = true;
    changed.selected = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

double clamped_value(const AccessibleValue& value, double wanted) {
    if (std::isnan(wanted))
        return value.minimum;
    return std::clamp(wanted, value.minimum, value.maximum);
}

}  // namespace toolkit
