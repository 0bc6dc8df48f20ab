// The face as assistive technology and the keyboard meet it: every control with a role, a
// name a person would say, its tooltip as its description, its state and its action, and the
// order in which Tab reaches them.

#include <cmath>

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "sliders/slider_math.h"
#include "toolkit/accessible.h"

using toolkit::AccessibleControl;
using toolkit::AccessibleValue;
using toolkit::fixed_text;

namespace {

// What the widget shows, without the brackets that frame it on the face ("TOGGLE: [ F6 ]"
// reads "TOGGLE: F6"): a screen reader would speak each bracket.
QString spoken(const QString& shown) {
    QString text = shown;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    // Removing the brackets leaves their inner spaces behind, two in the middle and one at the end
    // for "TOGGLE: [ F6 ]", so simplified() has to come last to give "TOGGLE: F6".
    return text.simplified();
}

}  // namespace

// Needs the widgets, the canvas items and the slider items to exist already, since it uses their
// pointers and ids. The functions handed over capture `this` and read the current state at each
// call, so a later change of mode, size or colour needs no new description, but this object must
// outlive any call to them.
void VelmoraClicks::describe_controls() {
    toolkit::Canvas& canvas = *face.canvas;

    // The frame only groups the tabs, so it has a role and a name but no action or state; those
    // are given to each tab below.
    toolkit::describe(face.tab_frame, {.role = QAccessible::PageTabList,
                                       .name = fixed_text("Mode"),
                                       .description = {},
                                       .activate = {},
                                       .checked = {},
                                       .selected = {},
                                       .value = std::nullopt});
    // Matched to face.tab_btns by index alone, so a change in the order of the tabs has to be made
    // here too.
    const QString tab_texts[] = {
        "Repeatedly clicks the left mouse button.",
        "Repeatedly clicks the right mouse button.",
        "Repeatedly presses the target key entered below.",
    };
    // A tab beyond the last text gets an empty description instead of a read past the array.
    for (std::size_t i = 0; i < face.tab_btns.size(); ++i) {
        // A copy, because both functions below keep it after this iteration ends. The same name is
        // what set_mode() takes and what mode_name() is compared with, so the selected tab follows
        // the mode however it was changed.
        const std::string name = face.tab_btns[i].first;
        toolkit::describe(
            face.tab_btns[i].second,
            {.role = QAccessible::PageTab,
             .name = {},
             .description = fixed_text(i < std::size(tab_texts) ? tab_texts[i] : QString()),
             .activate = [this, name] { set_mode(name); },
             .checked = {},
             .selected =
                 [this, name] { return clicking::mode_name(clicking.current_mode.load()) == name; },
             .value = std::nullopt});
    }

    // The two entries get fixed texts through the widget's own properties: their names don't
    // depend on any state, and no action of ours is attached to them.
    face.key_entry->setAccessibleName("Target key");
    face.key_entry->setAccessibleDescription("The key to repeat while Keyboard mode is selected.");
    face.delay_entry->setAccessibleName("Delay (sec)");
    face.delay_entry->setAccessibleDescription(
        "Time between each click or key press. Lower numbers are faster.");

    // Its name is what it shows, so every change of the text (READY, RUNNING, and whatever
    // else the box may say) is announced as the label's name change.
    toolkit::describe(face.status_square, {.role = QAccessible::StatusBar,
                                           .name = [this] { return face.status_square->text(); },
                                           .description = [this] { return face.status_tip; },
                                           .activate = {},
                                           .checked = {},
                                           .selected = {},
                                           .value = std::nullopt});
    // The name is read from the button at each call, so during a capture it becomes "PRESS ANY
    // KEY" and afterwards the new hotkey, with no further work here. An empty event is enough for
    // the action, as ask_for_hotkey() ignores its argument.
    toolkit::describe(face.hotkey_btn,
                      {.role = QAccessible::Button,
                       .name = [this] { return spoken(face.hotkey_btn->text()); },
                       .description = fixed_text(
                           "Click to choose the shortcut that turns the Auto Clicker on and off."),
                       .activate = [this] { ask_for_hotkey(toolkit::Event{}); },
                       .checked = {},
                       .selected = {},
                       .value = std::nullopt});

    // For canvas buttons that have an action and no state. Capturing by reference is fine because
    // the helper is called only inside this function; `activate` itself is moved into the control.
    const auto button = [&](toolkit::ItemId id, const char* name, const char* tip,
                            std::function<void()> activate) {
        return canvas.add_control({.role = QAccessible::Button,
                                   .name = fixed_text(name),
                                   .description = fixed_text(tip),
                                   .activate = std::move(activate),
                                   .checked = {},
                                   .selected = {},
                                   .value = std::nullopt},
                                  {id});
    };
    // Not made with the helper above, since it is a check box: checked means pinned, read from
    // is_locked at each call, while the action only asks for a toggle.
    face.pin_control = canvas.add_control(
        {.role = QAccessible::CheckBox,
         .name = fixed_text("Pin"),
         .description = fixed_text(
             "Pinned keeps the widget on top. Click to unpin and reveal adjustment controls."),
         .activate = [this] { toggle_lock(toolkit::Event{}); },
         .checked = [this] { return face.is_locked; },
         .selected = {},
         .value = std::nullopt},
        {face.pin_id});
    button(face.min_id, "Minimize", "Minimize the Auto Clicker to the taskbar.",
           [this] { minimize_to_taskbar(toolkit::Event{}); });
    button(face.close_id, "Close", "Close the Auto Clicker.", [this] { close_window(); });

    // The limits are copied once, here, while the size is read at each call. The side arrives as a
    // double and is rounded, so 299.6 becomes 300 where a bare cast would give 299. There is no
    // action to activate; the size changes through `set`.
    face.resize_control = canvas.add_control(
        {.role = QAccessible::Slider,
         .name = fixed_text("Resize"),
         .description = fixed_text("Drag to resize the widget. Available only while unpinned."),
         .activate = {},
         .checked = {},
         .selected = {},
         .value = AccessibleValue{
             .minimum = static_cast<double>(window.min_size),
             .maximum = static_cast<double>(window.max_size),
             .step = 1.0,
             .keyboard_step = 20.0,
             .get = [this] { return static_cast<double>(window.size); },
             .set = [this](double side) { resize_to(static_cast<int>(std::lround(side))); }}},
        {face.resize_id});

    // Percent, as the label beside the knob shows it; the hue in degrees of the colour wheel.
    const sliders::OpacityItems& opacity = sliders.slider_items;
    // The opacity is stored as a fraction and shown as a percentage, so the floor, `get` and `set`
    // must all use the same factor of 100: a stored 0.75 reads as 75, and setting 80 stores
    // through set_opacity(0.8). The four items together form one control.
    face.opacity_control = canvas.add_control(
        {.role = QAccessible::Slider,
         .name = fixed_text("Opacity"),
         .description = fixed_text("To adjust transparency move the slider"),
         .activate = {},
         .checked = {},
         .selected = {},
         .value = AccessibleValue{.minimum = sliders::kOpacityFloor * 100.0,
                                  .maximum = 100.0,
                                  .step = 1.0,
                                  .keyboard_step = 5.0,
                                  .get = [this] { return sliders.opacity * 100.0; },
                                  .set = [this](double percent) { set_opacity(percent / 100.0); }}},
        {opacity.hitbox, opacity.track, opacity.fill, opacity.knob}, opacity.knob);
    const sliders::HueItems& hue = sliders.hue_items;
    // The hue is a fraction of the full circle: 0.5 reads as 180 degrees, and one keyboard step of
    // 10 degrees moves it by 1/36.
    face.hue_control = canvas.add_control(
        {.role = QAccessible::Slider,
         .name = fixed_text("Accent colour"),
         .description = fixed_text("To adjust the color move the slider"),
         .activate = {},
         .checked = {},
         .selected = {},
         .value = AccessibleValue{.minimum = 0.0,
                                  .maximum = 360.0,
                                  .step = 1.0,
                                  .keyboard_step = 10.0,
                                  .get = [this] { return sliders.hue * 360.0; },
                                  .set = [this](double degrees) { set_hue(degrees / 360.0); }}},
        {hue.track, hue.fill, hue.knob}, hue.knob);

    // The accent is passed as a function rather than a colour, so that a hue changed later is
    // picked up whenever it is called.
    auto* keyboard = new toolkit::KeyboardFocus(
        root, face.canvas, [this] { return app::qcolor(colours().accent); }, window::kDesignSize,
        2.0);
    // The order of the add() calls is the order of the Tab stops: the mode tabs as they are
    // stored, then the two entries, then the hotkey button. The status box is left out, as it has
    // no action.
    for (const auto& [name, tab] : face.tab_btns)
        keyboard->add(tab);
    keyboard->add(face.key_entry);
    keyboard->add(face.delay_entry);
    keyboard->add(face.hotkey_btn);
    // Stored only after the stops are added, so whoever reads it from `face` finds the list
    // filled.
    face.keyboard = keyboard;
}
