#pragma once
// What the status box says: the user's switch and whether input can reach the desktop. Free of
// any widget, so that every look is checked without a display.

#include <string>

#include "platform/input.h"

namespace clicking {

enum class StatusLook {
    ready,     // "READY": switched off
    running,   // "RUNNING": switched on, and every action goes out
    waiting,   // switched on while the desktop is still asked: nothing goes out yet
    no_input,  // nothing can reach the desktop (InputCause says why)
};

StatusLook status_look(bool switched_on, platform::InputState state);

// The box's text: short and upper case, like the others, so it fits the box at every size.
const char* status_text(StatusLook look);

// The box's tooltip: what the look means and, where nothing can be sent, why and what to do.
std::string status_tip(StatusLook look, platform::InputState state, platform::InputCause cause);

}  // namespace clicking
