/*
 * Lays out child widgets in a row or column by wrapping each one in a layout item that carries its
 * margins. Frame::add hands such an item to the frame's QBoxLayout, which asks it for a size and
 * later gives it a rectangle; the item takes off the margins and places the widget in what is
 * left. Changing margins later means finding the item again and having the layout recompute.
 */
#include "toolkit/frame.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLayoutItem>
#include <QPointer>

#include <algorithm>

#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::natural_size;
using widget_support::set_role_colour;

// One child of a Frame with its margins. Not a QWidgetItem: that class asks its own
// (overridden) size hint when it aligns the widget, which would count the margins twice.
class MarginItem final : public QLayoutItem {
public:
    MarginItem(QWidget* widget, const QMargins& margins) : widget_(widget), margins_(margins) {}

    void set_margins(const QMargins& margins) { margins_ = margins; }

    QSize sizeHint() const override {
        if (isEmpty()) {
            return QSize(0, 0);
        }
        // A 40 by 20 child with margins of 5 left, 3 right and 2 above asks for 48 by 22.
        return natural_size(widget_).grownBy(margins_);
    }
    // Minimum, hint and maximum are the same size, so the layout has no range in which to stretch
    // or squeeze the item.
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override {
        // A destroyed child leaves the guarded pointer null and counts as empty, as does a hidden
        // one unless its size policy keeps its space.
        return widget_ == nullptr ||
               (widget_->isHidden() && !widget_->sizePolicy().retainSizeWhenHidden());
    }
    QWidget* widget() const override { return widget_; }
    QRect geometry() const override { return rect_; }
    void setGeometry(const QRect& rect) override {
        rect_ = rect;
        if (isEmpty()) {
            return;
        }
        const QRect inner = rect.marginsRemoved(margins_);
        // Margins larger than the rectangle make the inner size negative, so it is raised to zero
        // before it limits the child. For a 40 by 20 child in an inner area 90 by 30 starting at x
        // 10, y 0, the child lands at x 35, y 5.
        const QSize size = natural_size(widget_).boundedTo(inner.size().expandedTo(QSize(0, 0)));
        widget_->setGeometry(inner.x() + (inner.width() - size.width()) / 2,
                             inner.y() + (inner.height() - size.height()) / 2, size.width(),
                             size.height());
    }

private:
    QPointer<QWidget> widget_;
    QMargins margins_;
    QRect rect_;
};

// Negative margins count as zero.
QMargins to_qmargins(const Frame::Margins& m) {
    return QMargins(std::max(0, m.left), std::max(0, m.top), std::max(0, m.right),
                    std::max(0, m.bottom));
}

}  // namespace

Frame::Frame(QWidget* parent, Direction direction, const QColor& background) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set_background(background);
    auto* layout = new QBoxLayout(
        direction == Direction::row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Frame::add(QWidget* child, Margins margins) {
    if (child == nullptr || child == this) {
        return;
    }
    if (child->parentWidget() != this) {
        child->setParent(this);
    }
    layout()->addItem(new MarginItem(child, to_qmargins(margins)));
    // A child added to a frame already on screen shows with it, unless hidden on purpose.
    if (isVisible() && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        child->show();
    }
}

void Frame::set_margins(QWidget* child, Margins margins) {
    QLayout* box = layout();
    for (int i = 0; i < box->count(); ++i) {
        auto* item = dynamic_cast<MarginItem*>(box->itemAt(i));
        if (item != nullptr && item->widget() == child) {
            item->set_margins(to_qmargins(margins));
            // Drops the layout's cached sizes, which still include the old margins. updateGeometry
            // then informs a layout above the frame, while the posted request reaches the frame
            // itself, where its own layout and a Placer watching it respond.
            box->invalidate();
            updateGeometry();
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
            return;
        }
    }
}

void Frame::set_background(const QColor& background) {
    set_role_colour(this, QPalette::Window, background);
}

}  // namespace toolkit
