// The arc sliders on the real program: shown only while unpinned, the opacity slider sets the
// window's opacity property, the hue slider recolours the ring. Real pointer input, results
// read from outside (screen pixels, window properties).

#include <cmath>

#include "app_session.h"

namespace e2e {
namespace {

// On the track's centre line: the opacity fill at 0 degrees (the whole track is filled at
// start) and the bare hue track level with the centre on the left.
constexpr std::pair<int, int> kOpacityTrack = {273, 150};
constexpr std::pair<int, int> kHueTrack = {150 - 123, 150};
// The opacity knob at start, at the slider's upper end (+32 degrees).
constexpr std::pair<int, int> kOpacityKnob = {254, 85};
// A point of the ring (radii 136 to 140), straight above the centre.
constexpr std::pair<int, int> kRing = {150, 12};

class SlidersE2e : public AppTest {
protected:
    using Rgb = AppTest::Rgb;
    static constexpr Rgb kDisc{0x10, 0x15, 0x1a};
    static constexpr Rgb kAccent{0xff, 0x4d, 0x00};
    static constexpr Rgb kTrack{0x51, 0x4a, 0x78};
    static constexpr Rgb kCyan{0x00, 0xff, 0xff};

    bool shows(std::pair<int, int> at, Rgb colour) const {
        return witness_.wait_for([&] { return pixel_is(at.first, at.second, colour); }, 3s);
    }
    // Presses the pin and waits until the sliders have appeared or gone. A pin toggle may
    // re-create the main window, so its id and place are looked up again afterwards.
    void toggle_pin() {
        const bool was_pinned = pixel_is(kOpacityTrack.first, kOpacityTrack.second, kDisc);
        click_face(kPinGlyph[0], kPinGlyph[1]);
        ASSERT_TRUE(witness_.wait_for([&] {
            return pixel_is(kOpacityTrack.first, kOpacityTrack.second, kDisc) != was_pinned;
        }));
        const auto found = wait_for_window(app_);
        ASSERT_TRUE(found);
        window_ = *found;
        const auto g = geometry(window_);
        ASSERT_TRUE(g);
        origin_x_ = g->x;
        origin_y_ = g->y;
    }
};

TEST_F(SlidersE2e, SlidersShowOnlyWhileUnpinned) {
    EXPECT_TRUE(shows(kOpacityTrack, kDisc)) << "pinned at start: the bare disc";
    EXPECT_TRUE(shows(kHueTrack, kDisc));

    toggle_pin();
    EXPECT_TRUE(shows(kOpacityTrack, kAccent)) << "the opacity fill covers the track at 100%";
    EXPECT_TRUE(shows(kHueTrack, kTrack));

    toggle_pin();
    EXPECT_TRUE(shows(kOpacityTrack, kDisc));
    EXPECT_TRUE(shows(kHueTrack, kDisc));
}

TEST_F(SlidersE2e, DraggingTheOpacityKnobPastTheLowerEndLeavesTheWindowAt35Percent) {
    toggle_pin();
    ASSERT_TRUE(shows(kOpacityTrack, kAccent));
    // Down the track and on past its lower end (-32 degrees), off the window at the bottom.
    drag_face(kOpacityKnob, {{262, 120}, {270, 160}, {258, 210}, {240, 260}, {230, 330}});
    std::optional<double> opacity;
    EXPECT_TRUE(witness_.wait_for([&] {
        opacity = window_opacity(window_);
        return opacity && std::abs(*opacity - 0.35) <= 1.0 / 255;
    })) << "_NET_WM_WINDOW_OPACITY is "
        << (opacity ? std::to_string(*opacity) : "not set");
    // The knob stopped at the floor: the fill now ends at -9.6 degrees, so the track at 0
    // degrees shows bare.
    EXPECT_TRUE(shows(kOpacityTrack, kTrack));

    // From the first change on the window keeps that opacity, also once pinned again.
    toggle_pin();
    opacity = window_opacity(window_);
    ASSERT_TRUE(opacity);
    EXPECT_NEAR(*opacity, 0.35, 1.0 / 255);
}

TEST_F(SlidersE2e, APressOnTheHueTrackLevelWithTheCentreTurnsTheRingCyan) {
    ASSERT_TRUE(shows(kRing, kAccent));
    toggle_pin();
    ASSERT_TRUE(shows(kHueTrack, kTrack));
    click_face(kHueTrack.first, kHueTrack.second);
    EXPECT_TRUE(shows(kRing, kCyan));
    EXPECT_TRUE(shows(kOpacityTrack, kCyan)) << "the opacity fill follows the accent";
    const auto opacity = window_opacity(window_);
    EXPECT_TRUE(!opacity || *opacity == 1.0) << "a hue change leaves the opacity alone";
}

}  // namespace
}  // namespace e2e
