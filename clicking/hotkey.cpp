#include <QString>

#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "clicking/key_name.h"
#include "clicking/status_look.h"

using app::qcolor;

void VelmoraClicks::start_key_listener() {
    if (key_listener_) {
        key_listener_->start([this](const platform::Key& key) { on_key_press(key); });
    }
}

// The session is asked for at start-up, so that a desktop that asks the user (GNOME) does so
// when the program starts, not at the first toggle. Its handler runs on the session's thread.
void VelmoraClicks::start_desktop_session() {
    if (input_session_) {
        input_session_->set_state_handler(
            [this](platform::InputState state, platform::InputCause cause) {
                ui_tasks_.post([this, state, cause] { on_input_state(state, cause); });
            });
        clicking.input_state = platform::InputState::connecting;
        input_session_->open();
        show_status();
    }
    if (global_hotkey_) {
        global_hotkey_->start(clicking.hotkey, [this] { on_global_toggle(); });
    }
}

void VelmoraClicks::on_input_state(platform::InputState state, platform::InputCause cause) {
    clicking.input_state = state;
    clicking.input_cause = cause;
    // A session lost while switched on (or refused while it waited) switches off: the next
    // toggle asks anew. One granted while it waited starts the clicking now.
    if (state == platform::InputState::unavailable)
        clicking.switched_on = false;
    follow_switch();
    show_status();
}

void VelmoraClicks::follow_switch() {
    const bool run = clicking.switched_on && clicking.input_state == platform::InputState::ready;
    if (clicking.running != run) {
        clicking.running = run;
        run_signal_.notify();  // the idle worker blocks until this
    }
}

void VelmoraClicks::on_global_toggle() {
    if (clicking.listening_for_hotkey.exchange(false)) {
        // The desktop took the press of the bound hotkey for itself, so the key listener never
        // saw it: the capture ends with the hotkey it had.
        ui_tasks_.post([this] {
            face.hotkey_btn->setText(face.hotkey_text_before_capture);
            show_capture_ended();
        });
        return;
    }
    post_toggle();
}

// Runs on the key listener's thread: it touches no widget and hands every change to the UI
// thread by value. `hotkey` is this thread's alone once the listener runs. A press may arrive
// while the window is being closed: its task then never runs (ui_tasks_).
void VelmoraClicks::on_key_press(const platform::Key& key) {
    if (clicking.listening_for_hotkey) {
        clicking.hotkey = key;
        clicking.listening_for_hotkey = false;
        if (global_hotkey_)
            global_hotkey_->rebind(key);
        const QString name = QString::fromStdString(get_key_name(key));
        ui_tasks_.post([this, name] {
            face.hotkey_btn->setText("TOGGLE: [ " + name + " ]");
            show_capture_ended();
        });
        return;
    }
    // Where the desktop has the hotkey bound, its press reaches us from there; this listener may
    // see the same press too (while an X11 window has the focus), which must not toggle twice.
    if (key == clicking.hotkey && !(global_hotkey_ && global_hotkey_->bound()))
        post_toggle();
}

void VelmoraClicks::post_toggle() {
    // Raised before the post, lowered after the toggle: the worker starts no action in between.
    // A task dropped unrun at shutdown leaves it raised; `stop_` ends the worker's wait then.
    ++toggles_pending_;
    ui_tasks_.post([this] {
        execute_toggle();
        --toggles_pending_;
        run_signal_.notify();
    });
}

std::string VelmoraClicks::get_key_name(const platform::Key& key) const {
    return clicking::key_display_name(key);
}

void VelmoraClicks::ask_for_hotkey(const toolkit::Event&) {
    if (!clicking.listening_for_hotkey)
        face.hotkey_text_before_capture = face.hotkey_btn->text();
    clicking.listening_for_hotkey = true;
    face.hotkey_btn->setText("[ PRESS ANY KEY ]");
    face::set_label_colours(face.hotkey_btn, colours().hotkey);
}

void VelmoraClicks::show_capture_ended() {
    // In the resting look even if another capture began since this one's key came: the text
    // shown is this capture's outcome.
    face::ColourState state = colour_state();
    state.capturing = false;
    face::set_label_colours(face.hotkey_btn, face::face_colours(face, state).hotkey);
}

void VelmoraClicks::bind_hotkey_button() {
    toolkit::bind(face.hotkey_btn, toolkit::EventKind::press,
                  [this](const toolkit::Event& event) { ask_for_hotkey(event); });
    toolkit::bind(face.hotkey_btn, toolkit::EventKind::enter, [this](const toolkit::Event&) {
        face::set_label_colours(face.hotkey_btn, colours().hotkey_hover);
    });
    toolkit::bind(face.hotkey_btn, toolkit::EventKind::leave, [this](const toolkit::Event&) {
        face::set_label_colours(face.hotkey_btn, colours().hotkey);
    });
}

void VelmoraClicks::execute_toggle() {
    clicking.switched_on = !clicking.switched_on;
    if (clicking.switched_on && clicking.input_state == platform::InputState::unavailable &&
        input_session_) {
        // Asks the desktop again; the clicking starts once it grants input.
        clicking.input_state = platform::InputState::connecting;
        clicking.input_cause = platform::InputCause::none;
        input_session_->open();
    }
    follow_switch();
    show_status();
    face.canvas->set_fill(face.ring_id, qcolor(colours().accent));
}

void VelmoraClicks::show_status() {
    const auto look = clicking::status_look(clicking.switched_on, clicking.input_state);
    face.status_square->setText(clicking::status_text(look));
    face.status_tip = QString::fromStdString(
        clicking::status_tip(look, clicking.input_state, clicking.input_cause));
    face::set_label_colours(face.status_square, colours().status);
}
