#pragma once
// Trims what Qt's X connection hears from XKB.

namespace app {

// Qt asks XKB for every detail of the keyboard state, pointer buttons included, so each click
// that the worker makes (and every other on the desktop) wakes Qt's event thread and the UI
// thread twice for nothing: a button changes no modifier or group. Clicking at 1 ms that was
// most of the program's CPU. Keeps every detail but the pointer buttons. Call after the
// QApplication exists; does nothing off X11.
void drop_pointer_button_state_events();

}  // namespace app
