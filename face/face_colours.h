#pragma once
// Every colour the face shows, from the palette and the state of the moment. Each control
// takes its colours from here, whenever it is drawn or redrawn, so a rule such as "the pin is
// in the accent while pinned" is written once. Free of any widget; colour texts as in
// app/palette.h.

#include <string>

#include "app/palette.h"

namespace face {

// The palette; only the accent changes after start (the hue slider sets it).
struct Palette {
    std::string clr_bg{app::kClrBg};
    std::string clr_accent{app::kClrAccentStart};
    std::string clr_input{app::kClrInput};
    std::string clr_text{app::kClrText};
};

// What the colours depend on besides the palette.
struct ColourState {
    bool running = false;
    bool pinned = true;
    // The hotkey button waits for a key.
    bool capturing = false;
    // The input session reports that nothing can reach the desktop.
    bool no_input = false;
    // Switched on while the desktop is still asked for input: nothing goes out yet.
    bool waiting = false;
};

struct LabelColours {
    std::string background;
    std::string foreground;

    friend bool operator==(const LabelColours&, const LabelColours&) = default;
};

struct FaceColours {
    // Ring, title, slider fills and knob outlines, the ghost's circle, the tooltips' border.
    std::string accent;
    // The inner disc, the frames laid over it and the opacity slider's hitbox.
    std::string disc;
    LabelColours caption;
    LabelColours entry;
    LabelColours tab;
    LabelColours tab_selected;
    LabelColours status;
    LabelColours hotkey;
    LabelColours hotkey_hover;
    std::string pin;
    std::string pin_hover;
    // Minimise, close and resize glyphs at rest, and minimise and resize under the pointer.
    std::string glyph;
    std::string glyph_hover;
    std::string close_hover;
    // The resize glyph as it is laid out: hidden while pinned, in the disc's colour then.
    std::string resize;
    std::string slider_track;
    std::string knob_fill;
    std::string slider_value;

    friend bool operator==(const FaceColours&, const FaceColours&) = default;
};

FaceColours face_colours(const Palette& palette, const ColourState& state);

}  // namespace face
