/*
 * Gives labels, entries and frames their own sizes, and keeps widgets centred on points and
 * handlers attached to them. A changed font, padding or margin alters what sizeHint() returns; a
 * LayoutRequest then carries the news to the event filter of a Placer, which sets the geometry
 * again from natural_size(), the same measure that MarginItem uses inside a Frame. Placer and
 * Binder are helper objects owned by the widget they serve and found again among its children, so
 * a second call reuses the first helper. Such requests wait in the event queue; settle_layout()
 * delivers them at once and also lays out widgets that are still hidden.
 */
#include "toolkit/widgets.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace toolkit {
namespace {

// A label's 1-pixel border, drawn in its own background.
constexpr int kLabelBorder = 1;
// QLineEdit keeps this much space on either side of its text, inside its own background.
constexpr int kEntryPadX = 2;

// Works on a copy of the widget's palette, so the other roles keep their colours; the change takes
// effect only when the copy is set back.
void set_role_colour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);  // every colour group, so focus or activation never shows
    widget->setPalette(palette);
}

// An invalid hint has negative sides, and raising each to zero keeps the later arithmetic sound: a
// hint of (-1, 20) becomes (0, 20). The maximum is applied last, so it has the final word over
// both the hint and the minimum.
QSize natural_size(const QWidget* widget) {
    QSize size = widget->sizeHint();
    if (!size.isValid()) {
        size = size.expandedTo(QSize(0, 0));
    }
    return size.expandedTo(widget->minimumSize()).boundedTo(widget->maximumSize());
}

// One child of a Frame with its margins. Not a QWidgetItem: that class asks its own
// (overridden) size hint when it aligns the widget, which would count the margins twice.
class MarginItem final : public QLayoutItem {
public:
    MarginItem(QWidget* widget, const QMargins& margins) : widget_(widget), margins_(margins) {}

    void set_margins(const QMargins& margins) { margins_ = margins; }

    // Minimum, maximum and preferred size are the same value, so the box layout is told neither to
    // stretch nor to squeeze the item. The size is measured on each call and not stored here, but
    // the layout keeps its own copy until it is invalidated.
    QSize sizeHint() const override {
        if (isEmpty()) {
            return QSize(0, 0);
        }
        return natural_size(widget_).grownBy(margins_);
    }
    QSize minimumSize() const override { return sizeHint(); }
    QSize maximumSize() const override { return sizeHint(); }
    Qt::Orientations expandingDirections() const override { return {}; }
    // The null test comes first because the widget may be destroyed while the item still exists. A
    // hidden widget takes no room, margins included, unless its size policy asks to keep its
    // place.
    bool isEmpty() const override {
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
        // The widget is never stretched: it gets its natural size, cut down to what the margins
        // leave, and is centred in that space. For a 100 by 30 rectangle at the origin with left
        // and right margins of 5, the inner part starts at x 5 and is 90 wide; a 60 by 20 widget
        // lands at x 5 + 15 = 20 and y 5.
        const QRect inner = rect.marginsRemoved(margins_);
        // Margins larger than the rectangle leave a negative inner size, which is raised to zero
        // before it limits the widget.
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

// Hides QLineEdit's own caret (zero width) so that Entry can draw one in its text colour.
class NoCaretStyle final : public QProxyStyle {
public:
    // Only the caret width is changed; the other metrics come from the proxied style, so the entry
    // otherwise looks like the rest of the application.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_TextCursorWidth) {
            return 0;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// One for all entries, owned by the application, which outlives every widget.
QStyle* no_caret_style() {
    // The guarded pointer becomes null when the application deletes the style, so a later call
    // makes a new one instead of returning a dangling pointer. QWidget::setStyle() does not take
    // ownership, hence the explicit parent below.
    static QPointer<QStyle> style;
    if (style == nullptr) {
        style = new NoCaretStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

// Negative margins count as zero, so an item is never smaller than its widget.
QMargins to_qmargins(const Frame::Margins& m) {
    return QMargins(std::max(0, m.left), std::max(0, m.top), std::max(0, m.right),
                    std::max(0, m.bottom));
}

// Keeps a widget centred on a point at its natural size. A widget's size hint changes reach
// it as a LayoutRequest of its own when it has a layout, as one of its parent's when it has
// none (once the parent is visible), or as the font change; Show catches up on whatever
// happened while hidden.
class Placer final : public QObject {
public:
    // The widget is the QObject parent, so the placer dies with it and direct_child() can find it.
    // The constructor moves nothing; the caller runs place() for the first position.
    Placer(QWidget* widget, QPointF centre) : QObject(widget), widget_(widget), centre_(centre) {
        widget->installEventFilter(this);
        watch_parent();
    }

    void set_centre(QPointF centre) {
        centre_ = centre;
        place();
    }

    void place() {
        // Setting the geometry can send events synchronously that lead back here, and the flag
        // stops that recursion.
        if (widget_ == nullptr || placing_) {
            return;
        }
        placing_ = true;
        const QSize size = natural_size(widget_);
        // The centre is rounded to a whole pixel first, and then half the size, in integer
        // division, is taken off. With a centre x of 150.4 and a width of 65, the left edge is 150
        // - 32 = 118.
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
                    // The filter has to move to the new parent before placing, as a widget without
                    // a layout has its size changes announced there.
                    watch_parent();
                    place();
                    break;
                default:
                    break;
            }
        } else if (watched == parent_ && event->type() == QEvent::LayoutRequest) {
            // The request may come from a sibling; placing again with an unchanged size and centre
            // gives the same geometry.
            place();
        }
        return false;
    }

private:
    void watch_parent() {
        // Without removing the filter, a former parent's layout requests would go on being sent to
        // this object.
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

// The handlers bound to one widget, run from an event filter that lets every event through.
class Binder final : public QObject {
public:
    // Owned by the widget, like a Placer. Turning propagation off is needed because the filter
    // lets events through: a press the widget ignores would otherwise travel on to its parent and
    // run the handlers bound there too.
    explicit Binder(QWidget* widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        widget->setAttribute(Qt::WA_NoMousePropagation);
    }

    // Handlers for the same kind add up and run in the order they were bound; none replaces an
    // earlier one.
    void add(EventKind kind, Handler handler) {
        handlers_[static_cast<std::size_t>(kind)].push_back(std::move(handler));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            // Qt sends the second press of a double click as this type instead of a plain press,
            // so both run the press handlers and fast clicking loses none.
            case QEvent::MouseButtonDblClick: {
                const auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton) {
                    run(EventKind::press, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::MouseMove: {
                const auto* me = static_cast<QMouseEvent*>(event);
                // A move event has no button of its own, so the held buttons are tested. Motion
                // handlers therefore run during a left-button drag, not while the pointer merely
                // hovers.
                if ((me->buttons() & Qt::LeftButton) != 0) {
                    run(EventKind::motion, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::MouseButtonRelease: {
                const auto* me = static_cast<QMouseEvent*>(event);
                if (me->button() == Qt::LeftButton) {
                    run(EventKind::release, me->position(), me->globalPosition());
                }
                break;
            }
            case QEvent::Enter: {
                const auto* ee = static_cast<QEnterEvent*>(event);
                run(EventKind::enter, ee->position(), ee->globalPosition());
                break;
            }
            case QEvent::Leave: {
                // A Leave event carries no position, so the cursor is asked for its current one
                // and that is mapped into the widget.
                const QPointF global = QCursor::pos();
                run(EventKind::leave, widget_->mapFromGlobal(global), global);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    void run(EventKind kind, QPointF pos, QPointF global) {
        // A copy: a handler may bind more handlers, or destroy the widget and this binder.
        const std::vector<Handler> handlers = handlers_[static_cast<std::size_t>(kind)];
        if (handlers.empty()) {
            return;
        }
        Event e;
        e.kind = kind;
        // floor, not a plain cast, keeps points just outside the widget negative: -0.5 becomes -1,
        // where a cast would give 0 and seem to lie inside.
        e.x = static_cast<int>(std::floor(pos.x()));
        e.y = static_cast<int>(std::floor(pos.y()));
        e.x_root = static_cast<int>(std::floor(global.x()));
        e.y_root = static_cast<int>(std::floor(global.y()));
        // Becomes null as soon as a handler destroys this binder. The loop then ends without
        // touching any member, and the copied list stays valid because it is local.
        QPointer<QObject> alive(this);
        for (const Handler& handler : handlers) {
            handler(e);
            if (!alive) {
                return;
            }
        }
    }

    QPointer<QWidget> widget_;
    // Indexed by the integer value of EventKind, so the array's length has to grow with any new
    // kind.
    std::array<std::vector<Handler>, 5> handlers_;
};

// Uses dynamic_cast because Placer and Binder do not declare Q_OBJECT, which qobject_cast would
// need. Only direct children are searched, so a helper attached to a nested widget is not mistaken
// for this widget's own.
template <typename T>
T* direct_child(QObject* parent) {
    for (QObject* child : parent->children()) {
        if (auto* found = dynamic_cast<T*>(child)) {
            return found;
        }
    }
    return nullptr;
}

// Counts the ancestors: a widget without a parent has depth 0, a frame in it 1, and a label in
// that frame 2. settle_layout() sorts by this.
int depth(const QWidget* widget) {
    int d = 0;
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
        ++d;
    }
    return d;
}

}  // namespace

// The digit zero stands for one character, so the width depends on the font and not on the text: 9
// characters at an advance of 7 pixels give 63. A count of zero or less gives 0, which Label takes
// as "fit the text".
int char_width(const QFont& font, int chars) {
    if (chars <= 0) {
        return 0;
    }
    return chars * QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

// ---- Label

Label::Label(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
             const QColor& foreground, int width_chars, int pad_y)
    : QLabel(parent), width_chars_(std::max(0, width_chars)), pad_y_(std::max(0, pad_y)) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(font);
    setText(text);
    set_colors(background, foreground);
    apply_margins();
}

void Label::set_colors(const QColor& background, const QColor& foreground) {
    set_background(background);
    set_foreground(foreground);
}

void Label::set_background(const QColor& background) {
    // Skips the palette change when nothing differs. The comparison is with the stored colour, not
    // the palette, so changes to this role should go through this method to keep the two in step.
    if (background == background_) {
        return;
    }
    background_ = background;
    set_role_colour(this, QPalette::Window, background);
}

void Label::set_foreground(const QColor& foreground) {
    if (foreground == foreground_) {
        return;
    }
    foreground_ = foreground;
    set_role_colour(this, QPalette::WindowText, foreground);
}

QColor Label::background() const {
    return background_;
}

QColor Label::foreground() const {
    return foreground_;
}

void Label::set_metrics(const QFont& font, int width_chars, int pad_y) {
    // The new width and padding are stored before setFont(), because the font change event is
    // delivered at once and a Placer answers it by reading sizeHint().
    width_chars_ = std::max(0, width_chars);
    pad_y_ = std::max(0, pad_y);
    setFont(font);
    apply_margins();
}

void Label::set_pad_x(int pad_x) {
    pad_x_ = std::max(0, pad_x);
    apply_margins();
}

// A length of zero or less turns wrapping off. Only the horizontal part of the alignment is taken
// from the caller, and sizeHint() measures the text with that same part.
void Label::set_wrap(int wrap_length, Qt::Alignment justify) {
    wrap_length_ = std::max(0, wrap_length);
    setWordWrap(wrap_length_ > 0);
    setAlignment((justify & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    updateGeometry();
}

void Label::apply_margins() {
    // These margins are the same amounts that sizeHint() adds around the text. If one changes
    // without the other, the text is clipped or surrounded by spare room.
    setContentsMargins(kLabelBorder + pad_x_, kLabelBorder + pad_y_, kLabelBorder + pad_x_,
                       kLabelBorder + pad_y_);
    updateGeometry();
    // Without a layout above it a placed label hears of its new size only this way.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

QSize Label::sizeHint() const {
    const QFontMetrics fm(font(), this);
    int text_width = 0;
    int text_height = fm.height();
    const QString shown = text();
    // Text with line breaks is measured as a block even when wrapping is off, since a single-line
    // advance would give the wrong width and height. The height never falls below one line, so an
    // empty label keeps its place.
    if (wrap_length_ > 0 || shown.contains(QLatin1Char('\n'))) {
        const int flags = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) |
                          (wrap_length_ > 0 ? Qt::TextWordWrap : 0);
        const int limit = wrap_length_ > 0 ? wrap_length_ : QWIDGETSIZE_MAX;
        const QRect box = fm.boundingRect(QRect(0, 0, limit, QWIDGETSIZE_MAX), flags, shown);
        text_width = box.width();
        text_height = std::max(box.height(), fm.height());
    } else {
        text_width = fm.horizontalAdvance(shown);
    }
    // A fixed character count replaces the measured width but leaves the measured height. With 9
    // characters of 7 pixels and no padding, the label is 63 + 2 = 65 wide, whatever its text.
    if (width_chars_ > 0) {
        text_width = char_width(font(), width_chars_);
    }
    return QSize(text_width + 2 * (kLabelBorder + pad_x_),
                 text_height + 2 * (kLabelBorder + pad_y_));
}

// ---- Entry

Entry::Entry(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
             const QColor& foreground, int width_chars, int pad_y)
    : QLineEdit(parent), width_chars_(std::max(0, width_chars)), pad_y_(std::max(0, pad_y)) {
    setStyle(no_caret_style());  // first: a style change re-polishes the widget
    setFrame(false);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(font);
    set_colors(background, foreground);
    setText(text);
    // Typing or moving the caret shows it at once, as a blinking caret should.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restart_blink(); });
    connect(this, &QLineEdit::textChanged, this, [this] { restart_blink(); });
}

// Base and Window get the same colour, so the field and the area behind it show no seam.
void Entry::set_colors(const QColor& background, const QColor& foreground) {
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Window, background);
    // The caret is drawn in the text colour.
    p.setColor(QPalette::Text, foreground);
    setPalette(p);
}

void Entry::set_metrics(const QFont& font, int width_chars, int pad_y) {
    width_chars_ = std::max(0, width_chars);
    pad_y_ = std::max(0, pad_y);
    setFont(font);
    updateGeometry();
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void Entry::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    // The caret is painted over the finished text, and only while the entry could accept typing.
    if (!caret_on_ || !hasFocus() || isReadOnly()) {
        return;
    }
    // cursorRect() is a band centred on the caret position, as tall as the line.
    const QRect band = cursorRect();
    // The width is asked of the application's style, because the entry's own style answers zero to
    // hide the built-in caret. At least one pixel is drawn.
    const int width = std::max(1, QApplication::style()->pixelMetric(QStyle::PM_TextCursorWidth));
    QPainter painter(this);
    painter.fillRect(QRect(band.center().x(), band.top(), width, band.height()),
                     palette().color(QPalette::Text));
}

void Entry::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restart_blink();
}

void Entry::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Stopping the timer spares an unfocused entry needless repaints; the next focus starts it
    // again through restart_blink().
    if (blink_timer_ != 0) {
        killTimer(blink_timer_);
        blink_timer_ = 0;
    }
    caret_on_ = false;
    update();
}

void Entry::timerEvent(QTimerEvent* event) {
    // Timers that are not the blink timer belong to QLineEdit and must reach it.
    if (event->timerId() != blink_timer_) {
        QLineEdit::timerEvent(event);
        return;
    }
    caret_on_ = !caret_on_;
    update();
}

void Entry::restart_blink() {
    if (!hasFocus()) {
        return;
    }
    // The old timer is stopped first, so the caret stays lit for a full phase after each keystroke
    // and no second timer is left running.
    if (blink_timer_ != 0) {
        killTimer(blink_timer_);
        blink_timer_ = 0;
    }
    caret_on_ = true;
    // The flash time covers one on and off cycle, so the caret toggles at half of it: 1000 ms
    // gives a toggle every 500 ms. Zero or less means no blinking, and the caret stays lit.
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0) {
        blink_timer_ = startTimer(flash / 2);
    }
    update();
}

// The width ignores the typed text, so the field does not grow while typing: 10 characters of 8
// pixels give 80 + 4 = 84.
QSize Entry::sizeHint() const {
    const QFontMetrics fm(font(), this);
    return QSize(char_width(font(), width_chars_) + 2 * kEntryPadX, fm.height() + 2 * pad_y_);
}

// ---- Frame

Frame::Frame(QWidget* parent, Direction direction, const QColor& background) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_NoMousePropagation);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set_background(background);
    auto* layout = new QBoxLayout(
        direction == Direction::row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, this);
    // Spacing and outer margins are zero so that the gaps in a frame come from its items' margins
    // alone.
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Frame::add(QWidget* child, Margins margins) {
    if (child == nullptr || child == this) {
        return;
    }
    // addItem() does not reparent as addWidget() does, so the child is made the frame's own here.
    // The layout owns the item, the frame owns the child.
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
            // The box layout caches its items' sizes, so new margins count only after it is
            // invalidated. The request posted below also reaches a Placer on this frame. A child
            // that is not in the frame changes nothing.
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

// ---- placing and binding

void place_centered(QWidget* widget, QPointF centre) {
    // A centre that is not finite has no meaningful rounded value, so the widget stays where it
    // was.
    if (widget == nullptr || !std::isfinite(centre.x()) || !std::isfinite(centre.y())) {
        return;
    }
    if (auto* placer = direct_child<Placer>(widget)) {
        placer->set_centre(centre);
        return;
    }
    (new Placer(widget, centre))->place();
}

void bind(QWidget* widget, EventKind kind, Handler handler) {
    if (widget == nullptr || !handler) {
        return;
    }
    // One binder serves the widget for all kinds of event; it is made on the first call.
    auto* binder = direct_child<Binder>(widget);
    if (binder == nullptr) {
        binder = new Binder(widget);
    }
    binder->add(kind, std::move(handler));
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
    // Applying the layouts may have posted new requests; they are delivered here so that none is
    // left waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace toolkit
