#pragma once

#include <QColor>
#include <QFrame>

namespace toolkit {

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

}  // namespace toolkit
