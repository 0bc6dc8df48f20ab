#pragma once
// Keyboard operation of a window made of placed widgets and canvas controls: Tab and Shift+Tab
// walk every present control in reading order, Space and Enter activate the focused one (on
// the key's release, as a button does), the arrow keys step a focused value, and a ring marks
// the control that the keyboard put the focus on. A press of the mouse anywhere in the window
// hides the ring until the keyboard moves the focus again, so pointer use looks as before.
//
// Only the window's own key events are seen: a global hotkey that a listener takes from the
// desktop works whatever has the focus here.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "toolkit/canvas.h"

namespace toolkit {

class KeyboardFocus final : public QObject {
    Q_OBJECT
public:
    // `window`: the top-level widget whose key events are handled; `canvas`: its canvas, whose
    // controls are stops; `ring_colour`: the ring's colour, read at each paint. The ring is
    // `ring_width` pixels wide when the window is `design_side` wide, and grows with it.
    KeyboardFocus(QWidget* window, Canvas* canvas, std::function<QColor()> ring_colour,
                  int design_side, double ring_width);

    // A stop: a described widget with an action, or an editable field.
    void add(QWidget* widget);

    struct Stop {
        QWidget* widget = nullptr;  // a widget stop
        int control = -1;           // or a control of the canvas
        bool operator==(const Stop&) const = default;
        bool valid() const { return widget != nullptr || control >= 0; }
    };
    // The present stops in the order Tab walks them now.
    std::vector<Stop> order() const;
    // The stop that has the focus, if any.
    Stop current() const;
    void focus_next(bool forward);
    void focus(const Stop& stop);

    // The next key press that reaches the window does nothing here, nor in the widget that has
    // the focus: a key being captured by a global listener. Cleared when the window is no
    // longer active, as its key presses then go elsewhere.
    void swallow_next_key_press();
    // The key was taken elsewhere (the desktop kept it for a shortcut): the window's next key
    // press acts as usual again.
    void stop_swallowing();

    struct Ring {
        QRectF box;  // window coordinates, the stroke's centre line
        bool round = false;
        double width = 2.0;
    };
    // Where the ring is drawn now; nothing while hidden.
    std::optional<Ring> ring() const;
    QColor ring_colour() const { return ring_colour_(); }
    // Repaints the ring: after a change of colour, place or size.
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool in_window(QObject* object) const;
    bool present(const Stop& stop) const;
    QRectF box_of(const Stop& stop) const;
    const AccessibleControl* control_of(const Stop& stop) const;
    bool key_press(QKeyEvent* event);
    bool key_release(QKeyEvent* event);

    QPointer<QWidget> window_;
    QPointer<Canvas> canvas_;
    std::function<QColor()> ring_colour_;
    int design_side_;
    double ring_width_;
    std::vector<QPointer<QWidget>> widgets_;
    QPointer<QWidget> overlay_;
    bool ring_shown_ = false;
    std::optional<Ring> painted_;  // the ring as the last refresh() asked for it
    bool swallow_ = false;
    int pending_key_ = 0;  // Space or Enter pressed on an activatable stop, awaiting release
};

}  // namespace toolkit
