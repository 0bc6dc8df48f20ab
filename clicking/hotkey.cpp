#include <QString>

#include "app/palette.h"
#include "app/qcolor.h"
#include "app/velmora_clicks.h"
#include "clicking/key_name.h"
#include "toolkit/post.h"

using app::qcolor;

void VelmoraClicks::start_key_listener() {
    if (key_listener_) {
        key_listener_->start([this](const platform::Key& key) { on_key_press(key); });
    }
}

// Runs on the key listener's thread: it touches no widget and hands every change to the UI
// thread by value. `hotkey` is this thread's alone once the listener runs. The posted tasks
// check `root` because a press may arrive while the window is being closed.
void VelmoraClicks::on_key_press(const platform::Key& key) {
    if (listening_for_hotkey) {
        hotkey = key;
        listening_for_hotkey = false;
        const QString name = QString::fromStdString(get_key_name(key));
        toolkit::post_to_ui([this, name] {
            if (!root)
                return;
            hotkey_btn->setText("TOGGLE: [ " + name + " ]");
            hotkey_btn->set_colors(qcolor(clr_input), qcolor(clr_text));
        });
        return;
    }
    if (key == hotkey) {
        // Raised before the post, lowered after the toggle: the worker starts no action in
        // between. A task dropped unrun at shutdown leaves it raised; `stop_` ends the worker's
        // wait then.
        ++toggles_pending_;
        toolkit::post_to_ui([this] {
            if (root)
                execute_toggle();
            --toggles_pending_;
            run_signal_.notify();
        });
    }
}

std::string VelmoraClicks::get_key_name(const platform::Key& key) const {
    return clicking::key_display_name(key);
}

void VelmoraClicks::ask_for_hotkey(const toolkit::Event&) {
    listening_for_hotkey = true;
    hotkey_btn->setText("[ PRESS ANY KEY ]");
    hotkey_btn->set_colors(qcolor(clr_accent), qcolor(app::kBlack));
}

void VelmoraClicks::bind_hotkey_button() {
    toolkit::bind(hotkey_btn, toolkit::EventKind::press,
                  [this](const toolkit::Event& event) { ask_for_hotkey(event); });
    toolkit::bind(hotkey_btn, toolkit::EventKind::enter, [this](const toolkit::Event&) {
        if (!listening_for_hotkey)
            hotkey_btn->set_colors(qcolor(clr_accent), qcolor(app::kWhite));
    });
    toolkit::bind(hotkey_btn, toolkit::EventKind::leave, [this](const toolkit::Event&) {
        if (!listening_for_hotkey)
            hotkey_btn->set_colors(qcolor(clr_input), qcolor(clr_text));
    });
}

void VelmoraClicks::execute_toggle() {
    running = !running;
    run_signal_.notify();  // the idle worker blocks until this
    if (running) {
        status_square->setText("RUNNING");
        status_square->set_colors(qcolor(clr_accent), qcolor(app::kBlack));
    } else {
        status_square->setText("READY");
        status_square->set_colors(qcolor(clr_input), qcolor(clr_accent));
    }
    canvas->set_fill(ring_id, qcolor(clr_accent));
}
