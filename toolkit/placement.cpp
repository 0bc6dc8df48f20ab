#include "toolkit/placement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::direct_child;
using widget_support::natural_size;

// Keeps a widget centred on a point at its natural size. A widget's size hint changes reach
// it as a LayoutRequest of its own when it has a layout, as one of its parent's when it has
// none (once the parent is visible), or as the font change; Show catches up on whatever
// happened while hidden.
class Placer final : public QObject {
public:
    Placer(QWidget* widget, QPointF centre) : QObject(widget), widget_(widget), centre_(centre) {
        widget->installEventFilter(this);
        watch_parent();
    }

    void set_centre(QPointF centre) {
        centre_ = centre;
        place();
    }

    void place() {
        if (widget_ == nullptr || placing_) {
            return;
        }
        placing_ = true;
        const QSize size = natural_size(widget_);
        const long cx = std::lround(centre_.x());
        const long cy = std::lround(centre_.y());
        widget_->setGeometry(static_cast<int>(cx - size.width() / 2),
                             static_cast<int>(cy - size.height() / 2), size.width(), size.height());
        placing_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_) {
            switch (event->type()) {
                case QEvent::LayoutRequest:
                case QEvent::Show:
                case QEvent::FontChange:
                case QEvent::StyleChange:
                    place();
                    break;
                case QEvent::ParentChange:
                    watch_parent();
                    place();
                    break;
                default:
                    break;
            }
        } else if (watched == parent_ && event->type() == QEvent::LayoutRequest) {
            place();
        }
        return false;
    }

private:
    void watch_parent() {
        if (parent_ != nullptr) {
            parent_->removeEventFilter(this);
        }
        parent_ = widget_ != nullptr ? widget_->parentWidget() : nullptr;
        if (parent_ != nullptr) {
            parent_->installEventFilter(this);
        }
    }

    QPointer<QWidget> widget_;
    QPointer<QWidget> parent_;
    QPointF centre_;
    bool placing_ = false;
};

int depth(const QWidget* widget) {
    int d = 0;
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        ++d;
    }
    return d;
}

}  // namespace

void place_centered(QWidget* widget, QPointF centre) {
    if (widget == nullptr || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return;
    }
    if (auto* placer = direct_child<Placer>(widget)) {
        placer->set_centre(centre);
        return;
    }
    (new Placer(widget, centre))->place();
}

void settle_layout() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Hidden widgets get no resize events, so their layouts are applied here, outermost first
    // so that each inner frame already has its final size.
    QWidgetList widgets = QApplication::allWidgets();
    std::stable_sort(widgets.begin(), widgets.end(),
                     [](const QWidget* a, const QWidget* b) { return depth(a) < depth(b); });
    for (QWidget* widget : widgets) {
        if (auto* placer = direct_child<Placer>(widget)) {
            placer->place();
        }
        if (QLayout* layout = widget->layout()) {
            layout->activate();
            layout->setGeometry(widget->contentsRect());
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace toolkit
