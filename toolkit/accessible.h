#pragma once
// What assistive technology (a screen reader, voice control, a switch) is told about controls
// built from plain parts: labels that act as tabs or buttons, frames that group them, and
// canvas items that act as buttons and sliders. Qt's own interfaces would show such labels as
// static text and canvas items not at all.
//
// The same interfaces reach AT-SPI on Linux and UI Automation on Windows through Qt's bridges.

#include <QAccessible>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace toolkit {

// A control's value, as a slider offers it. `set` receives a value already clamped to
// minimum..maximum; `get` reports the value of the moment.
struct AccessibleValue {
    double minimum = 0.0;
    double maximum = 100.0;
    double step = 1.0;           // the smallest change the value interface reports
    double keyboard_step = 1.0;  // what one arrow key press changes
    std::function<double()> get;
    std::function<void(double)> set;
};

struct AccessibleControl {
    QAccessible::Role role = QAccessible::Button;
    // Empty: a label's own text, read whenever it is asked, so it follows what the label shows.
    std::function<QString()> name;
    std::function<QString()> description;
    // The control's one action (a press; a toggle where `checked` is set), also what Space and
    // Enter do when it has the keyboard focus. Empty: the control has no action and takes no
    // keyboard focus (a status display).
    std::function<void()> activate;
    // Set: the control is checkable and this tells whether it is checked now.
    std::function<bool()> checked;
    // Set: the control is selectable (a tab) and this tells whether it is selected now.
    std::function<bool()> selected;
    std::optional<AccessibleValue> value;
};

// Adds to `state` what `control` tells of itself: checkable and checked, selectable and selected.
inline void add_choice_states(const AccessibleControl& control, QAccessible::State& state) {
    if (control.checked) {
        state.checkable = true;
        state.checked = control.checked();
    }
    if (control.selected) {
        state.selectable = true;
        state.selected = control.selected();
    }
}

inline std::function<QString()> fixed_text(QString text) {
    return [text = std::move(text)] { return text; };
}

// Describes a widget built from plain parts. Call before assistive technology first asks for
// the widget: Qt keeps the interface it made then. A later call replaces the description.
void describe(QWidget* widget, AccessibleControl control);
// The description given to `widget`, or null.
const AccessibleControl* description_of(const QWidget* widget);

// Lets Qt take the interfaces of labels, frames, canvases and plain top-level windows from this
// toolkit. Once per process is enough; later calls do nothing. Call before the widgets are
// made: Qt keeps the first interface it made for a widget.
void install_accessibility();

// Tells assistive technology that a described widget's checked or selected state changed.
void notify_state_changed(QWidget* widget);

// A control's value as the value interface reports it: clamped to its range, NaN as minimum.
double clamped_value(const AccessibleValue& value, double wanted);

}  // namespace toolkit
