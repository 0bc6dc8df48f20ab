#include "toolkit/entry.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QTimerEvent>

#include <algorithm>

#include "toolkit/label.h"
#include "toolkit/widget_support.h"

namespace toolkit {
namespace {

using widget_support::set_role_colour;

// QLineEdit keeps this much space on either side of its text, inside its own background.
constexpr int kEntryPadX = 2;

// Hides QLineEdit's own caret (zero width) so that Entry can draw one in its text colour.
class NoCaretStyle final : public QProxyStyle {
public:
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
    static QPointer<QStyle> style;
    if (style == nullptr) {
        style = new NoCaretStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

}  // namespace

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
    if (!caret_on_ || !hasFocus() || isReadOnly()) {
        return;
    }
    // cursorRect() is a band centred on the caret position, as tall as the line.
    const QRect band = cursorRect();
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
    if (blink_timer_ != 0) {
        killTimer(blink_timer_);
        blink_timer_ = 0;
    }
    caret_on_ = false;
    update();
}

void Entry::timerEvent(QTimerEvent* event) {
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
    if (blink_timer_ != 0) {
        killTimer(blink_timer_);
        blink_timer_ = 0;
    }
    caret_on_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0) {
        blink_timer_ = startTimer(flash / 2);
    }
    update();
}

QSize Entry::sizeHint() const {
    const QFontMetrics fm(font(), this);
    return QSize(char_width(font(), width_chars_) + 2 * kEntryPadX, fm.height() + 2 * pad_y_);
}

}  // namespace toolkit
