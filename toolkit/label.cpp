/*
 * Sizes and colours a plain-text label, computing the size hint here instead of leaving it to
 * QLabel. The setters store their values and pass them on as palette roles, contents margins or
 * alignment. Border and padding enter twice, as margins in apply_margins and as extra size in
 * sizeHint, so both must use the same sums or the text loses room.
 */
#include "toolkit/label.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::set_role_colour;

// A label's 1-pixel border, drawn in its own background.
constexpr int kLabelBorder = 1;

}  // namespace

int char_width(const QFont& font, int chars) {
    // Zero or fewer characters give width 0; ten characters in a font whose digit 0 is 7 pixels
    // wide give 70.
    if (chars <= 0) {
        return 0;
    }
    return chars * QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
}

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
    // Skips the palette change when nothing differs. The stored colour starts out invalid, so an
    // invalid colour passed first also leaves the palette alone.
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
    // Stored before setFont, which sends FontChange at once: a Placer on this label re-measures it
    // during that call.
    width_chars_ = std::max(0, width_chars);
    pad_y_ = std::max(0, pad_y);
    setFont(font);
    apply_margins();
}

void Label::set_pad_x(int pad_x) {
    pad_x_ = std::max(0, pad_x);
    apply_margins();
}

void Label::set_wrap(int wrap_length, Qt::Alignment justify) {
    wrap_length_ = std::max(0, wrap_length);
    setWordWrap(wrap_length_ > 0);
    // Only the horizontal part of justify is used; the text stays vertically centred.
    setAlignment((justify & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    updateGeometry();
}

void Label::apply_margins() {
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
    if (wrap_length_ > 0 || shown.contains(QLatin1Char('\n'))) {
        const int flags = static_cast<int>(alignment() & Qt::AlignHorizontal_Mask) |
                          (wrap_length_ > 0 ? Qt::TextWordWrap : 0);
        // Without wrapping the limit is Qt's largest widget size, so in practice lines break only
        // at newlines.
        const int limit = wrap_length_ > 0 ? wrap_length_ : QWIDGETSIZE_MAX;
        const QRect box = fm.boundingRect(QRect(0, 0, limit, QWIDGETSIZE_MAX), flags, shown);
        text_width = box.width();
        // Keeps at least one line's height, even if the measured box is shorter.
        text_height = std::max(box.height(), fm.height());
    } else {
        text_width = fm.horizontalAdvance(shown);
    }
    // A fixed character width replaces the measured width only; the height still comes from the
    // text as measured above.
    if (width_chars_ > 0) {
        text_width = char_width(font(), width_chars_);
    }
    // With the default pad_x_ of 1 and no vertical padding, text 50 by 16 gives 54 by 18.
    return QSize(text_width + 2 * (kLabelBorder + pad_x_),
                 text_height + 2 * (kLabelBorder + pad_y_));
}

}  // namespace toolkit
