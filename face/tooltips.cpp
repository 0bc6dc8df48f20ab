// Tooltips of the face's controls.

#include <QPoint>

#include "app/fonts.h"
#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "face/tooltip_window.h"
#include "platform/shell.h"

using toolkit::Event;
using toolkit::EventKind;

// Removing the previous tooltip first keeps at most one alive, even if an enter arrives without a
// leave before it. The event's root coordinates are the pointer's global position, to which
// show_at() adds its offset: a pointer at (100, 200) puts the window's corner at (114, 214).
void VelmoraClicks::show_tooltip(const Event& event, const QString& text) {
    hide_tooltip();
    if (root == nullptr) {
        return;
    }
    // Root owns the window as its Qt parent, while face.tooltip_window only tracks it. The border
    // takes the accent of this moment, so a tooltip shown after a hue change has the new colour.
    auto* shown =
        new face::TooltipWindow(root, text, face.font_tooltip, app::qcolor(colours().accent));
    shown->show_at(QPoint(event.x_root, event.y_root));
    face.tooltip_window = shown;
}

// The event is not used; the parameter lets leave handlers and show_tooltip() share one function.
// Deleting a null pointer does nothing, so calling this with no tooltip open is fine.
void VelmoraClicks::hide_tooltip(const Event*) {
    // A window already gone (destroyed with the main window, say) has cleared the pointer
    // itself; either way the next show starts clean.
    delete face.tooltip_window.data();
    face.tooltip_window = nullptr;
}

// Added beside the control's own enter and leave handlers, so they run after its hover looks.
void VelmoraClicks::bind_widget_tooltip(QWidget* widget, const QString& text) {
    // The text is captured by value because the handler outlives the caller's string. It is fixed
    // from here on; a text that changes needs its own handler, as the status box has.
    toolkit::bind(widget, EventKind::enter,
                  [this, text](const Event& event) { show_tooltip(event, text); });
    toolkit::bind(widget, EventKind::leave, [this](const Event& event) { hide_tooltip(&event); });
}

void VelmoraClicks::bind_canvas_tooltip(toolkit::ItemId item, const QString& text) {
    face.canvas->bind(item, EventKind::enter,
                      [this, text](const Event& event) { show_tooltip(event, text); });
    face.canvas->bind(item, EventKind::leave, [this](const Event& event) { hide_tooltip(&event); });
}

// For controls known by a canvas tag instead of a single item id, as the two sliders are.
void VelmoraClicks::bind_canvas_tooltip(const std::string& tag, const QString& text) {
    face.canvas->bind_tag(tag, EventKind::enter,
                          [this, text](const Event& event) { show_tooltip(event, text); });
    face.canvas->bind_tag(tag, EventKind::leave,
                          [this](const Event& event) { hide_tooltip(&event); });
}

// Run this once, after build_face() and build_glyphs(), whose widgets and item ids it uses. A
// second call would bind a further set of handlers.
void VelmoraClicks::add_tooltips() {
    // Made at the design size, not window.size, so tooltip text does not depend on how large the
    // face is. Handlers read the font at each show, so it must be set before the first one.
    face.font_tooltip = app::face_font(window::FaceFont::tooltip, window::kDesignSize);

    // In the order of kModes, since the loop below pairs by index: text 2 belongs to "Keyboard".
    const QString tab_texts[] = {
        "Repeatedly clicks the left mouse button.",
        "Repeatedly clicks the right mouse button.",
        "Repeatedly presses the target key entered below.",
    };
    // Stops at the shorter of the two lists, so a tab added without a text gets no tooltip instead
    // of reading past the array.
    for (std::size_t i = 0; i < face.tab_btns.size() && i < std::size(tab_texts); ++i) {
        bind_widget_tooltip(face.tab_btns[i].second, tab_texts[i]);
    }
    bind_widget_tooltip(face.key_entry, "The key to repeat while Keyboard mode is selected.");
    bind_widget_tooltip(face.delay_entry,
                        "Time between each click or key press. Lower numbers are faster.");
    // The status box's text changes with the input session's state (show_status() keeps it):
    // read it at each show.
    toolkit::bind(face.status_square, EventKind::enter,
                  [this](const Event& event) { show_tooltip(event, face.status_tip); });
    toolkit::bind(face.status_square, EventKind::leave,
                  [this](const Event& event) { hide_tooltip(&event); });
    bind_widget_tooltip(face.hotkey_btn,
                        "Click to choose the shortcut that turns the Auto Clicker on and off.");
    bind_canvas_tooltip(
        face.pin_id,
        "Pinned keeps the widget on top. Click to unpin and reveal adjustment controls.");
    // The desktop is asked once, here, and the chosen text stays for the life of the binding.
    bind_canvas_tooltip(face.min_id, platform::desktop_has_scratchpad()
                                         ? "Hide the Auto Clicker in Sway's scratchpad; "
                                           "\"swaymsg scratchpad show\" (or your scratchpad "
                                           "key) brings it back."
                                         : "Minimize the Auto Clicker to the taskbar.");
    bind_canvas_tooltip(face.close_id, "Close the Auto Clicker.");
    bind_canvas_tooltip(face.resize_id,
                        "Drag to resize the widget. Available only while unpinned.");
    bind_canvas_tooltip(std::string("opacity_slider"), "To adjust transparency move the slider");
    bind_canvas_tooltip(std::string("hue_slider"), "To adjust the color move the slider");
}
