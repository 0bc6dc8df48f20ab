#pragma once
// Start-up calls to the desktop shell.

#include <string_view>

namespace platform {

// Gives the process its taskbar identity. Every failure is swallowed. No-op where the
// platform has no such notion.
void set_app_user_model_id(std::wstring_view id);

// The program's own name: the executable's base name on Windows ("velmora-clicks.exe"), and on
// X11 the class part of the WM_CLASS property that the windowing toolkit gives our windows.
inline constexpr std::string_view kProgramName = "velmora-clicks";

// Asks a running copy of this program to close: finds one top-level window titled `title`
// that belongs to this program (see kProgramName; matched case-insensitively) and sends it the
// platform's close request. Windows of other programs that bear the same title are left alone.
// Returns true when a request was sent.
bool close_running_copy(std::string_view title);

}  // namespace platform
