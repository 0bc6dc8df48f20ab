#pragma once
// What the clicking side of the record holds: whether it runs, what it repeats, the hotkey and
// the two texts the worker reads. Starting values are the default member values below and are
// written nowhere else.

#include <atomic>

#include "clicking/click_worker.h"
#include "platform/input.h"

namespace clicking {

// The entries' texts at start; the worker's copies begin with the same.
inline constexpr const char* kStartKeyText = "e";
inline constexpr const char* kStartDelayText = "0.1";

struct ClickingState {
    // Written on the UI thread only; the worker reads it before every action. It follows
    // `switched_on` while input can reach the desktop, and is false otherwise: an action made
    // while the desktop is still asked would wait for its answer and go out after a stop.
    std::atomic<bool> running{false};
    // The user's switch, which the hotkey flips (UI thread).
    bool switched_on = false;
    std::atomic<Mode> current_mode{Mode::mouse_left};
    // The key listener's alone once it runs.
    platform::Key hotkey = platform::f6_key();
    // Raised by the hotkey button; the key listener's next key ends it.
    std::atomic<bool> listening_for_hotkey{false};
    // The input session's state and the cause it gave, as last reported (UI thread); `ready`
    // where input needs no session.
    platform::InputState input_state = platform::InputState::ready;
    platform::InputCause input_cause = platform::InputCause::none;
    // Copies of the two entries' texts for the worker, kept current by the UI thread.
    GuardedText delay_text{kStartDelayText};
    GuardedText key_text{kStartKeyText};
};

}  // namespace clicking
