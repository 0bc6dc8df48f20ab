#pragma once
// Widgets laid over the canvas: labels and entries sized in characters, frames that hold a row
// or a column, placement by centre, and bindings on widgets.
//
// Mouse events that a Label, Entry or Frame leaves unhandled stop there instead of travelling
// on to the parent widget: a press on a label inside a frame reaches the label's bindings only,
// never the frame's. bind() gives any other widget the same rule.

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QWidget>

#include "toolkit/canvas.h"

namespace toolkit {

// Width of `chars` characters of `font`, counted as the width of the digit 0, as the face
// sizes its labels and entries.
int char_width(const QFont& font, int chars);

// A label with a background and text colour of its own. `width_chars` 0 means natural width;
// otherwise the width is fixed whatever text it shows later, the text centred in it (a longer
// text is clipped, never widens it). `pad_y` is inner padding above and below the text, in the
// label's background. Around the padding lies a 1-pixel border in the same background; the
// horizontal padding is 1 pixel unless set_pad_x() says otherwise. Text is plain, never markup.
class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
          const QColor& foreground, int width_chars = 0, int pad_y = 0);
    void set_colors(const QColor& background, const QColor& foreground);
    void set_background(const QColor& background);
    void set_foreground(const QColor& foreground);
    QColor background() const;
    QColor foreground() const;
    void set_metrics(const QFont& font, int width_chars, int pad_y);
    void set_pad_x(int pad_x);
    // Wraps lines at word boundaries so that none is wider than `wrap_length` pixels (0: no
    // wrapping) and aligns the lines within the text's box by `justify` (Qt::AlignLeft,
    // Qt::AlignHCenter or Qt::AlignRight).
    void set_wrap(int wrap_length, Qt::Alignment justify);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void apply_margins();

    QColor background_, foreground_;
    int width_chars_ = 0;
    int pad_x_ = 1;
    int pad_y_ = 0;
    int wrap_length_ = 0;
};

// A borderless single-line field, text centred, `width_chars` wide, `pad_y` inner padding above
// and below, with its own background, text and caret colours. The caret is drawn here in the
// text colour: QLineEdit's own caret inverts the pixels under it, which on a dark field gives a
// pale tint of the background instead of the text colour.
class Entry : public QLineEdit {
    Q_OBJECT
public:
    Entry(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
          const QColor& foreground, int width_chars, int pad_y);
    void set_colors(const QColor& background, const QColor& foreground);
    void set_metrics(const QFont& font, int width_chars, int pad_y);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void restart_blink();

    int width_chars_ = 0;
    int pad_y_ = 0;
    bool caret_on_ = false;
    int blink_timer_ = 0;
};

// A frame that lays its children side by side (row) or one above another (column), each
// centred across the row or column, with per-child margins and nothing else between them. Its
// natural size is the sum of its children's sizes with margins along the row or column and the
// largest of them across it.
class Frame : public QFrame {
    Q_OBJECT
public:
    enum class Direction { row, column };
    Frame(QWidget* parent, Direction direction, const QColor& background);
    struct Margins {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // Appends `child` (which must already have this frame as parent; it is given it otherwise).
    void add(QWidget* child, Margins margins);
    // Changes the margins of a child added earlier; other widgets are ignored.
    void set_margins(QWidget* child, Margins margins);
    void set_background(const QColor& background);
};

// Keeps `widget` at its natural size with its centre at `centre` (parent coordinates), also
// after its size hint changes. A fractional centre is rounded to the nearest whole pixel
// (halves away from zero) and the top-left corner is that pixel less half the size, rounded
// down. Calling it again moves the centre.
void place_centered(QWidget* widget, QPointF centre);

// Press (first button; a double click's second press counts as a press), motion with it held,
// release, enter and leave on a widget. Handlers for the same widget and kind run in the order
// added. x, y are widget-relative. The widget still sees every event (a field still takes the
// focus and places its caret).
void bind(QWidget* widget, EventKind kind, Handler handler);

// Carries out pending geometry work now: layouts settle and placed widgets take their places.
// Unlike processing all pending events, it runs no posted task (post_to_ui), timer or input.
void settle_layout();

}  // namespace toolkit
