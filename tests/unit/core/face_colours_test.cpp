// The face's colours for every combination of the states they depend on.

#include <gtest/gtest.h>

#include "face/face_colours.h"

namespace {

using face::LabelColours;

constexpr const char* kAccent = "#00ffff";  // not the start accent: it must come from the palette
constexpr const char* kBg = "#10151a";
constexpr const char* kInput = "#1d2933";
constexpr const char* kText = "#d7e3e8";

face::Palette palette() {
    face::Palette p;
    p.clr_accent = kAccent;
    return p;
}

TEST(FaceColours, StatusBoxShowsNoInputOverWaitingOverRunningOverReady) {
    const struct {
        bool running, no_input, waiting;
        LabelColours status;
    } rows[] = {
        {false, false, false, {kInput, kAccent}},    // READY
        {true, false, false, {kAccent, "black"}},    // RUNNING
        {false, false, true, {kText, kInput}},       // WAITING
        {false, true, false, {"#ff4444", "white"}},  // NO INPUT
        {true, true, false, {"#ff4444", "white"}},  {false, true, true, {"#ff4444", "white"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "running " << row.running << ", no input "
                                          << row.no_input << ", waiting " << row.waiting);
        for (const bool pinned : {true, false}) {
            for (const bool capturing : {true, false}) {
                const face::FaceColours c = face::face_colours(
                    palette(), {row.running, pinned, capturing, row.no_input, row.waiting});
                EXPECT_EQ(c.status, row.status);
            }
        }
    }
}

TEST(FaceColours, HotkeyButtonKeepsItsCaptureLookUnderThePointer) {
    const struct {
        bool capturing;
        LabelColours rest, hover;
    } rows[] = {
        {false, {kInput, kText}, {kAccent, "white"}},
        {true, {kAccent, "black"}, {kAccent, "black"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.capturing);
        for (const bool running : {true, false}) {
            const face::FaceColours c =
                face::face_colours(palette(), {running, true, row.capturing, false});
            EXPECT_EQ(c.hotkey, row.rest);
            EXPECT_EQ(c.hotkey_hover, row.hover);
        }
    }
}

TEST(FaceColours, PinAndResizeGlyphFollowThePin) {
    const struct {
        bool pinned;
        const char* pin;
        const char* pin_hover;
        const char* resize;
    } rows[] = {
        {true, kAccent, "#ff8a66", kBg},
        {false, kText, "white", kText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pinned);
        const face::FaceColours c =
            face::face_colours(palette(), {false, row.pinned, false, false});
        EXPECT_EQ(c.pin, row.pin);
        EXPECT_EQ(c.pin_hover, row.pin_hover);
        EXPECT_EQ(c.resize, row.resize);
    }
}

// The accent reaches every part drawn in it, and nothing else depends on the run, pin or
// capture state.
TEST(FaceColours, AccentPartsFollowThePaletteAndTheRestIsFixed) {
    for (const bool running : {true, false}) {
        for (const bool pinned : {true, false}) {
            const face::FaceColours c =
                face::face_colours(palette(), {running, pinned, running, !pinned});
            EXPECT_EQ(c.accent, kAccent);
            EXPECT_EQ(c.disc, kBg);
            EXPECT_EQ(c.caption, (LabelColours{kBg, kAccent}));
            EXPECT_EQ(c.entry, (LabelColours{kInput, "white"}));
            EXPECT_EQ(c.tab, (LabelColours{kInput, kText}));
            EXPECT_EQ(c.tab_selected, (LabelColours{kAccent, "white"}));
            EXPECT_EQ(c.glyph, kText);
            EXPECT_EQ(c.glyph_hover, "white");
            EXPECT_EQ(c.close_hover, "#ff4444");
            EXPECT_EQ(c.slider_track, "#514a78");
            EXPECT_EQ(c.knob_fill, "white");
            EXPECT_EQ(c.slider_value, "white");
        }
    }
}

}  // namespace
