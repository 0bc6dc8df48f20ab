#pragma once
// The INPUT records of the Windows keyboard and mouse controllers, kept apart from the calls that
// reach the system so that tests can check them. How the key listener reads its hook's events is
// in win32_key_decoder.h.

#include <windows.h>

#include <array>
#include <vector>

#include "platform/input.h"
#include "platform/win32/win32_key_plan.h"

namespace platform::win32 {

// ---- Synthesising -------------------------------------------------------------------------

// One press and one release of a mouse button, for a single SendInput call so that no other
// input can come between them.
std::array<INPUT, 2> click_inputs(MouseButton button);

// The INPUT records that SendInput takes for planned key events (win32_key_plan.h).
INPUT key_input(const KeyEvent& event);
std::vector<INPUT> key_inputs(const std::vector<KeyEvent>& events);

}  // namespace platform::win32
