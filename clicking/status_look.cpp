/*
 * Turns the user's switch and the input session's state into one look, and that look into the
 * box's word and its tooltip. Callers work out the look with status_look() first and pass it on.
 * The tooltip needs the state and the cause as well, because the look alone tells neither a
 * desktop still being asked from a ready one nor why input is missing. Nothing is stored between
 * calls.
 */
#include "clicking/status_look.h"

namespace clicking {
namespace {

constexpr const char* kReadyOrRunning =
    "Shows whether the Auto Clicker is ready or currently running.";

const char* no_input_reason(platform::InputCause cause) {
    using platform::InputCause;
    switch (cause) {
        case InputCause::refused:
            return "the desktop was asked to let the Auto Clicker control the pointer and "
                   "keyboard, "
                   "and refused. Press the hotkey to ask again.";
        case InputCause::no_portal:
            return "this desktop offers no remote desktop portal to send them through. Press the "
                   "hotkey to try again.";
        case InputCause::portal_failed:
            return "the desktop's remote desktop portal could not start a session. Press the "
                   "hotkey "
                   "to try again.";
        case InputCause::compositor_lost:
            return "the connection to the compositor broke. Press the hotkey to connect again.";
        // A session that is unavailable without a stated cause shares the portal's text, so the
        // tooltip's sentence is never left without its second half.
        case InputCause::portal_gone:
        case InputCause::none:
            break;
    }
    return "the desktop ended remote control (its portal stopped or closed the session). Press "
           "the hotkey to ask again.";
}

}  // namespace

StatusLook status_look(bool switched_on, platform::InputState state) {
    switch (state) {
        // Comes before the switch is looked at: on_input_state() switches off when input is lost,
        // so going by the switch would show READY although nothing can go out.
        case platform::InputState::unavailable:
            return StatusLook::no_input;
        case platform::InputState::connecting:
            return switched_on ? StatusLook::waiting : StatusLook::ready;
        case platform::InputState::ready:
            break;
    }
    return switched_on ? StatusLook::running : StatusLook::ready;
}

const char* status_text(StatusLook look) {
    switch (look) {
        case StatusLook::running:
            return "RUNNING";
        case StatusLook::waiting:
            return "WAITING";
        case StatusLook::no_input:
            return "NO INPUT";
        case StatusLook::ready:
            break;
    }
    return "READY";
}

std::string status_tip(StatusLook look, platform::InputState state, platform::InputCause cause) {
    switch (look) {
        case StatusLook::waiting:
            return "Waiting for the desktop: answer its dialog to let the Auto Clicker control the "
                   "pointer and keyboard. Clicking starts as soon as you allow it.";
        case StatusLook::no_input:
            return std::string("No click or key press can reach other programs: ") +
                   no_input_reason(cause);
        case StatusLook::ready:
            // READY also covers a desktop that is still being asked while the switch is off, as at
            // start-up; only then is the request to answer its dialog added.
            if (state == platform::InputState::connecting)
                return std::string(kReadyOrRunning) +
                       " The desktop is being asked to let it control the pointer and keyboard: "
                       "answer its dialog.";
            break;
        case StatusLook::running:
            break;
    }
    return kReadyOrRunning;
}

}  // namespace clicking
