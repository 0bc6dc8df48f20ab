#pragma once
// The arc sliders' values and their canvas items, named so that a misspelt item does not
// compile (the canvas would silently ignore an unknown id).

#include <array>

#include "toolkit/canvas.h"

namespace sliders {

// The opacity slider's items, lowest first: creation order is stacking order.
struct OpacityItems {
    toolkit::ItemId hitbox = toolkit::kNoItem;
    toolkit::ItemId track = toolkit::kNoItem;
    toolkit::ItemId fill = toolkit::kNoItem;
    toolkit::ItemId knob = toolkit::kNoItem;
    // Carries no tag, so a press on it reaches no slider.
    toolkit::ItemId value = toolkit::kNoItem;

    bool made() const { return hitbox != toolkit::kNoItem; }
    std::array<toolkit::ItemId, 5> all() const { return {hitbox, track, fill, knob, value}; }
};

// The hue slider's items, lowest first.
struct HueItems {
    toolkit::ItemId track = toolkit::kNoItem;
    toolkit::ItemId fill = toolkit::kNoItem;
    toolkit::ItemId knob = toolkit::kNoItem;

    bool made() const { return track != toolkit::kNoItem; }
    std::array<toolkit::ItemId, 3> all() const { return {track, fill, knob}; }
};

struct SlidersState {
    // The window's opacity, 0.35 to 1 once a slider set it.
    double opacity = 1.0;
    // The hue slider's value; the accent at start is not derived from it.
    double hue = 0.08;
    // An opacity drag is under way: it began on the opacity slider and goes on, wherever the
    // pointer goes, until the button comes up.
    bool opacity_dragging = false;
    OpacityItems slider_items;
    HueItems hue_items;
};

}  // namespace sliders
