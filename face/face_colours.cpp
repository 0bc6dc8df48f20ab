#include "face/face_colours.h"

namespace face {

FaceColours face_colours(const Palette& palette, const ColourState& state) {
    const std::string& accent = palette.clr_accent;
    const std::string white(app::kWhite);
    const std::string black(app::kBlack);

    FaceColours c;
    c.accent = accent;
    c.disc = palette.clr_bg;
    c.caption = {palette.clr_bg, accent};
    c.entry = {palette.clr_input, white};
    c.tab = {palette.clr_input, palette.clr_text};
    c.tab_selected = {accent, white};

    // NO INPUT outranks RUNNING: a session lost while running stops the clicking anyway.
    if (state.no_input)
        c.status = {std::string(app::kNoInputBg), white};
    else if (state.waiting)  // light and neutral: switched on, not clicking yet
        c.status = {palette.clr_text, palette.clr_input};
    else if (state.running)
        c.status = {accent, black};
    else
        c.status = {palette.clr_input, accent};

    // While a capture waits, hovering leaves the button in its capture colours.
    const LabelColours capture{accent, black};
    c.hotkey = state.capturing ? capture : LabelColours{palette.clr_input, palette.clr_text};
    c.hotkey_hover = state.capturing ? capture : LabelColours{accent, white};

    c.pin = state.pinned ? accent : palette.clr_text;
    c.pin_hover = state.pinned ? std::string(app::kPinHoverPinned) : white;
    c.glyph = palette.clr_text;
    c.glyph_hover = white;
    c.close_hover = std::string(app::kCloseHover);
    c.resize = state.pinned ? palette.clr_bg : palette.clr_text;

    c.slider_track = std::string(app::kTrack);
    c.knob_fill = white;
    c.slider_value = white;
    return c;
}

}  // namespace face
