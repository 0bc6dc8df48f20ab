#pragma once
// The small window that explains a control of the face beside the pointer.
//
// It must never take the pointer or the focus from the face: a tooltip that appeared under the
// pointer and took it would make the control under it see a leave, whose handler destroys the
// tooltip, whose destruction gives the control an enter that shows it again, and so on. So the
// window is a tooltip-type window (override-redirect on X11: the window manager neither
// decorates, focuses nor places it), does not accept the focus, is shown without activation and
// lets all pointer input through to whatever lies below it.

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace toolkit {
class Label;
}

namespace face {

class TooltipWindow final : public QWidget {
    Q_OBJECT
public:
    // Offset of the window's top-left corner from the pointer, in logical pixels.
    static constexpr int kOffset = 14;
    // No line of text is wider than this (logical pixels).
    static constexpr int kWrapLength = 220;
    static constexpr int kPadX = 8;
    static constexpr int kPadY = 5;
    // Room around the label through which the window's background shows as a border.
    static constexpr int kBorder = 1;

    // A hidden tooltip window, a top-level child of `parent` (so it goes with it), showing
    // `text` in `font` with a border of `border`.
    TooltipWindow(QWidget* parent, const QString& text, const QFont& font, const QColor& border);

    // Shows the window at its natural size with its top-left corner at `pointer` + kOffset on
    // each axis (global logical coordinates), on the screen that holds the pointer. No
    // adjustment is made at a screen's edges.
    void show_at(QPoint pointer);

    toolkit::Label* label() const { return label_; }

private:
    toolkit::Label* label_ = nullptr;
};

}  // namespace face
