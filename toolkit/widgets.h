#pragma once
// Widgets laid over the canvas: labels and entries sized in characters, frames that hold a row
// or a column, placement by centre, and bindings on widgets.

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
// otherwise the width is fixed whatever text it shows later, the text centred in it.
// `pad_y` is inner padding above and below the text, in the label's background.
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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    QColor background_, foreground_;
    int width_chars_ = 0;
    int pad_y_ = 0;
};

// A borderless single-line field, text centred, `width_chars` wide, `pad_y` inner padding above
// and below, with its own background, text and caret colours.
class Entry : public QLineEdit {
    Q_OBJECT
public:
    Entry(QWidget* parent, const QString& text, const QFont& font, const QColor& background,
          const QColor& foreground, int width_chars, int pad_y);
    void set_metrics(const QFont& font, int width_chars, int pad_y);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int width_chars_ = 0;
    int pad_y_ = 0;
};

// A frame that lays its children side by side (row) or one above another (column), each
// centred across the row or column, with per-child margins and nothing else between them.
class Frame : public QFrame {
    Q_OBJECT
public:
    enum class Direction { row, column };
    Frame(QWidget* parent, Direction direction, const QColor& background);
    struct Margins {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // Appends `child` (which must already have this frame as parent).
    void add(QWidget* child, Margins margins);
    void set_margins(QWidget* child, Margins margins);
};

// Keeps `widget` at its natural size with its centre at `centre` (parent coordinates), also
// after its size hint changes.
void place_centered(QWidget* widget, QPointF centre);

// Press (first button), motion with it held, release, enter and leave on a widget. Handlers
// for the same widget and kind run in the order added. x, y are widget-relative.
void bind(QWidget* widget, EventKind kind, Handler handler);

}  // namespace toolkit
