// The whole Windows program under Wine, as a user meets it: its window, the hotkey and the
// clicks it makes, the unpinned controls, and its single start. Each suite shares one start of
// the program; ctest runs each suite in a process of its own.

#include "wine_session.h"

#include "e2e/test_windows.h"

namespace wine {
namespace {

using e2e::Cover;
using e2e::geometry;
using e2e::kCloseGlyph;
using e2e::kDelayEntry;
using e2e::kHotkeyButton;
using e2e::kMinGlyph;
using e2e::kPinGlyph;
using e2e::kResizeGlyph;
using e2e::kTabKeyboard;
using e2e::kTabKeyboardPad;
using e2e::kTabMouseL;
using e2e::kTabMouseR;
using e2e::kUnderColour;
using e2e::move_pointer;

constexpr unsigned long kDisc = 0x10151a;
constexpr unsigned long kAccent = 0xff4d00;
constexpr unsigned long kTrack = 0x514a78;
constexpr unsigned long kCyan = 0x00ffff;
// Bare disc while pinned: where the opacity slider shows once unpinned.
constexpr std::pair<int, int> kBareDisc = {273, 150};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string property(const std::string& window, const std::string& name) {
    return run("xprop -id " + window + " " + name + " 2>/dev/null");
}

// The program's shown windows other than its main window (tooltips, the resize ghost); with
// `min_side`, only the squares at least that large (the ghost, not a tooltip).
std::vector<std::string> other_windows(const Program& program, int min_side = 0) {
    std::vector<std::string> found;
    std::istringstream ids(
        run("xdotool search --onlyvisible --pid " + std::to_string(program.pid) + " 2>/dev/null"));
    for (std::string id; std::getline(ids, id);) {
        if (id.empty() || id == program.window)
            continue;
        const auto g = min_side > 0 ? geometry(id) : std::nullopt;
        if (min_side == 0 || (g && g->width >= min_side && g->width == g->height))
            found.push_back(id);
    }
    return found;
}

// ---- The window ---------------------------------------------------------------------------

class WineWindow : public WineSession {};

TEST_F(WineWindow, IsA300By300AutoClickerOnTopWhoseCornersLetPressesThrough) {
    // The program's window at (100, 100); below it, and below its corners, the underlay.
    e2e::Underlay underlay(80, 80, 340, 340);
    const auto g = geometry(program_.window);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 300);
    EXPECT_EQ(g->height, 300);
    EXPECT_TRUE(has(property(program_.window, "_NET_WM_NAME"), "= \"Auto Clicker\""));
    EXPECT_TRUE(has(property(program_.window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    EXPECT_EQ(e2e::windows_titled("Auto Clicker").size(), 1u);

    for (const auto& [x, y] : {std::pair{3, 3}, {296, 3}, {3, 296}, {296, 296}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_TRUE(face_shows(x, y, kUnderColour)) << "the corner shows what lies below";
    }
    EXPECT_TRUE(face_shows(kBareDisc.first, kBareDisc.second, kDisc));
    EXPECT_TRUE(face_shows(150, 12, kAccent)) << "the ring";
    screenshot("window");
    click_face(4, 4);
    EXPECT_TRUE(underlay.pressed_within(3s)) << "a press in the corner reaches the window below";
}

TEST_F(WineWindow, PointingAtAGlyphShowsATooltipAtThePointer) {
    ASSERT_TRUE(move_pointer(program_.x + kMinGlyph[0], program_.y + kMinGlyph[1]));
    std::vector<std::string> tips;
    ASSERT_TRUE(poll_until([&] {
        tips = other_windows(program_);
        return tips.size() == 1;
    })) << tips.size()
        << " other windows";
    const auto g = geometry(tips.front());
    ASSERT_TRUE(g);
    // 14 pixels right of and below the pointer, as on X11.
    EXPECT_NEAR(g->x, program_.x + kMinGlyph[0] + 14, 2);
    EXPECT_NEAR(g->y, program_.y + kMinGlyph[1] + 14, 2);
    EXPECT_GT(g->width, 100);
    screenshot("tooltip");
    point_at_desktop();
    EXPECT_TRUE(poll_until([&] { return other_windows(program_).empty(); }))
        << "the tooltip goes when the pointer leaves";
}

TEST_F(WineWindow, TheMinimiseGlyphMinimisesAndARestoreBringsItBackOnTop) {
    Cover cover(program_.x + 100, program_.y + 100);
    click_face(kMinGlyph[0], kMinGlyph[1]);
    EXPECT_TRUE(poll_until([&] { return has(property(program_.window, "WM_STATE"), "Iconic"); }))
        << "the minimise glyph must minimise";
    run("xdotool windowactivate --sync " + program_.window);
    ASSERT_TRUE(poll_until([&] { return has(property(program_.window, "WM_STATE"), "Normal"); }));
    EXPECT_TRUE(has(property(program_.window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    // Another application comes forward; the pinned face stays over it.
    run("xdotool windowactivate --sync " + cover.id() + " windowraise " + cover.id());
    EXPECT_TRUE(face_shows(kBareDisc.first, kBareDisc.second, kDisc))
        << "the restored window is no longer on top";
}

// ---- Clicking -----------------------------------------------------------------------------

class WineClicking : public WineSession {
protected:
    // Types `delay` into the delay field through X.
    static void set_delay(const std::string& delay) {
        click_face(kDelayEntry[0], kDelayEntry[1]);
        run("xdotool key ctrl+a");
        run("xdotool type --delay 30 '" + delay + "'");
    }
};

TEST_F(WineClicking, F6ClicksAtTheDelayAndASecondF6Stops) {
    const struct {
        const char* delay;
        double seconds;
    } rows[] = {{"0.1", 0.1}, {"0.01", 0.01}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.delay);
        set_delay(row.delay);
        point_at_desktop();
        ASSERT_TRUE(witness_->reset());
        ASSERT_TRUE(witness_->press(kVkF6));
        // A span long enough for 20 gaps at the delay, so one late click moves the rate little.
        EXPECT_TRUE(sees('L', 21, 0, 20s));
        ASSERT_TRUE(witness_->press(kVkF6));
        EXPECT_TRUE(becomes_quiet('L', 500ms)) << "the second F6 must stop the clicks";
        const auto times = witness_->times('L');
        const double fraction = fraction_of_ideal(times, row.seconds);
        std::cout << "delay " << row.delay << ": " << times.size() << " clicks, " << fraction
                  << " of the ideal rate" << std::endl;
        RecordProperty(std::string("fraction_of_ideal_") + row.delay, std::to_string(fraction));
        // Never faster than asked. How much slower is a figure, not a check: Wine's timers and
        // input path and the machine's load bound it.
        EXPECT_LE(fraction, 1.05);

        EXPECT_FALSE(sees('L', times.size() + 1, 0, 1s)) << "a click after the stop";
    }
    set_delay("0.1");
}

TEST_F(WineClicking, KeyboardModePressesE) {
    click_face(kTabKeyboard[0], kTabKeyboard[1]);
    // The tab's press reaches the program through X and Wine's event thread, F6 through the
    // program's hook: on a loaded machine F6 can win, and the worker then clicks in mouse mode.
    ASSERT_TRUE(face_shows(kTabKeyboardPad[0], kTabKeyboardPad[1], kAccent))
        << "the Keyboard tab is not selected";
    point_at_desktop();
    ASSERT_TRUE(witness_->reset());
    ASSERT_TRUE(witness_->press(kVkF6));
    // As the E key, or as the character itself where no key of the layout types it.
    const auto presses_of_e = [] {
        return witness_->times('K', kVkE).size() + witness_->times('C', 'e').size();
    };
    EXPECT_TRUE(poll_until([&] { return presses_of_e() >= 3; })) << "the keyboard hook saw no e";
    ASSERT_TRUE(witness_->press(kVkF6));
    EXPECT_TRUE(becomes_quiet('K', 500ms, kVkE));
    EXPECT_TRUE(becomes_quiet('C', 500ms, 'e'));
    EXPECT_TRUE(witness_->times('L').empty()) << "no mouse clicks in keyboard mode";
    click_face(kTabMouseL[0], kTabMouseL[1]);
    // The next test's F6 must find the mouse mode in place, for the same reason as above.
    EXPECT_TRUE(poll_until([] {
        return !near_colour(
            screen_pixel(program_.x + kTabKeyboardPad[0], program_.y + kTabKeyboardPad[1]),
            kAccent);
    })) << "the Keyboard tab is still selected";
}

TEST_F(WineClicking, ACapturedQBecomesTheHotkeyAndF6NoLongerToggles) {
    click_face(kTabMouseL[0], kTabMouseL[1]);
    click_face(kHotkeyButton[0], kHotkeyButton[1]);
    // The button waits for a key once it shows black text on the accent.
    ASSERT_TRUE(poll_until([&] { return black_pixels(150, 198, 70, 14) > 10; }, 5s));
    ASSERT_TRUE(witness_->press(kVkQ));
    // The clicks land where Wine last saw the pointer: a move to the bare desktop (no Wine window
    // there) is one it never sees. Left on the hotkey button, they would press it and start a
    // new capture, which takes the next Q, as on Windows with the pointer over the widget. A
    // press on the selected tab leaves Wine's pointer on a control that a click does not change.
    click_face(kTabMouseL[0], kTabMouseL[1]);
    point_at_desktop();
    ASSERT_TRUE(witness_->reset());
    ASSERT_TRUE(witness_->press(kVkF6));
    EXPECT_FALSE(sees('L', 1, 0, 800ms)) << "F6 is no longer the hotkey";
    ASSERT_TRUE(witness_->press(kVkQ));
    EXPECT_TRUE(sees('L', 3)) << "Q starts the clicks";
    ASSERT_TRUE(witness_->press(kVkQ));
    EXPECT_TRUE(becomes_quiet('L', 500ms)) << "a second Q stops the clicks";
    const std::size_t clicks = witness_->times('L').size();
    EXPECT_FALSE(sees('L', clicks + 1, 0, 1s)) << "a click after the stop";
}

// ---- Unpinned -----------------------------------------------------------------------------

class WineUnpinned : public WineSession {};

// On the sliders' centre lines (see the X11 tests): the opacity fill at 0 degrees, the hue
// track level with the centre on the left, the opacity knob at its upper end, and the ring.
constexpr std::pair<int, int> kOpacityTrack = {273, 150};
constexpr std::pair<int, int> kHueTrack = {27, 150};
constexpr std::pair<int, int> kOpacityKnob = {254, 85};
constexpr std::pair<int, int> kRing = {150, 12};

TEST_F(WineUnpinned, SlidersShowTheHueTurnsTheRingCyanAndTheOpacityStopsAt35Percent) {
    EXPECT_TRUE(face_shows(kOpacityTrack.first, kOpacityTrack.second, kDisc)) << "pinned: none";
    click_face(kPinGlyph[0], kPinGlyph[1]);
    ASSERT_TRUE(face_shows(kOpacityTrack.first, kOpacityTrack.second, kAccent))
        << "unpinned: the opacity slider, filled";
    EXPECT_TRUE(face_shows(kHueTrack.first, kHueTrack.second, kTrack)) << "and the hue slider";
    EXPECT_FALSE(has(property(program_.window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));

    click_face(kHueTrack.first, kHueTrack.second);
    EXPECT_TRUE(face_shows(kRing.first, kRing.second, kCyan)) << "the ring turns cyan";
    screenshot("unpinned-cyan");

    // Down the track and on past its lower end, off the window at the bottom.
    ASSERT_TRUE(move_pointer(program_.x + kOpacityKnob.first, program_.y + kOpacityKnob.second));
    e2e::button_down();
    for (const auto& [x, y] : {std::pair{262, 120}, {270, 160}, {258, 210}, {240, 260}, {230, 330}})
        move_pointer(program_.x + x, program_.y + y);
    e2e::button_up();
    std::optional<double> opacity;
    EXPECT_TRUE(poll_until([&] {
        opacity = e2e::window_opacity(program_.window);
        return opacity && std::abs(*opacity - 0.35) <= 1.0 / 255;
    })) << "_NET_WM_WINDOW_OPACITY is "
        << (opacity ? std::to_string(*opacity) : "not set");
}

TEST_F(WineUnpinned, TheResizeGlyphPreviewsTheSizeAboutTheCentreAndLeavesNoGhost) {
    if (face_shows(kOpacityTrack.first, kOpacityTrack.second, kDisc, 1s))
        click_face(kPinGlyph[0], kPinGlyph[1]);  // run alone: unpin first
    const int cx = program_.x + 150;
    const int cy = program_.y + 150;
    // 200 below the centre is 1.6 times the glyph's 125: a side of 480 about the same centre.
    constexpr int kSide = 480;
    const int edge_x = cx - kSide / 2;
    const int edge_y = cy - kSide / 2;
    ASSERT_TRUE(move_pointer(program_.x + kResizeGlyph[0], program_.y + kResizeGlyph[1]));
    e2e::button_down();
    move_pointer(cx, cy + 160);
    move_pointer(cx, cy + 200);
    std::vector<std::string> ghosts;
    std::optional<Geometry> ghost;
    EXPECT_TRUE(poll_until([&] {
        ghosts = other_windows(program_, 200);
        ghost = ghosts.size() == 1 ? geometry(ghosts.front()) : std::nullopt;
        return ghost && ghost->width == kSide && ghost->height == kSide;
    })) << ghosts.size()
        << " other windows";
    if (ghost) {
        EXPECT_NEAR(ghost->x, edge_x, 1);
        EXPECT_NEAR(ghost->y, edge_y, 1);
    }
    screenshot("resize-ghost");
    e2e::button_up();
    EXPECT_TRUE(poll_until([&] {
        const auto g = geometry(program_.window);
        return g && g->width == kSide && g->height == kSide && std::abs(g->x - edge_x) <= 1 &&
               std::abs(g->y - edge_y) <= 1;
    })) << "the window takes the previewed size about the same centre";
    EXPECT_TRUE(poll_until([&] { return other_windows(program_, 200).empty(); }))
        << "a ghost is left";
}

// ---- Starting and ending ------------------------------------------------------------------

class WineInstances : public WineSession {};

TEST_F(WineInstances, ASecondStartReplacesTheFirstAlsoUnderAnotherFileName) {
    const std::string renamed = "my clicker (2).exe";
    std::filesystem::copy_file(program_dir() + "/velmora-clicks.exe", program_dir() + "/" + renamed,
                               std::filesystem::copy_options::overwrite_existing);
    for (const std::string exe : {"velmora-clicks.exe", "my clicker (2).exe"}) {
        SCOPED_TRACE(exe);
        const pid_t first = program_.pid;
        Program second;
        ASSERT_TRUE(launch(second, exe));
        EXPECT_TRUE(e2e::ended_cleanly(e2e::exits_within(first, 10s)))
            << "the first copy must close";
        EXPECT_EQ(e2e::windows_titled("Auto Clicker").size(), 1u);
        program_ = second;
    }
    // The one copy left answers F6 alone: twice the clicks would mean two copies.
    point_at_desktop();
    ASSERT_TRUE(witness_->reset());
    ASSERT_TRUE(witness_->press(kVkF6));
    EXPECT_TRUE(sees('L', 11));
    ASSERT_TRUE(witness_->press(kVkF6));
    EXPECT_TRUE(becomes_quiet('L', 500ms));
    EXPECT_LE(fraction_of_ideal(witness_->times('L'), 0.1), 1.05);
    stop(program_);
    std::filesystem::remove(program_dir() + "/" + renamed);
}

TEST_F(WineInstances, TheCloseGlyphEndsTheProgramAtOnceWhileClicking) {
    // Right clicks, so that those landing on the face on the pointer's way press nothing.
    click_face(kTabMouseR[0], kTabMouseR[1]);
    point_at_desktop();
    ASSERT_TRUE(witness_->reset());
    ASSERT_TRUE(witness_->press(kVkF6));
    ASSERT_TRUE(sees('R', 3));
    click_face(kCloseGlyph[0], kCloseGlyph[1]);
    const auto status = e2e::exits_within(program_.pid, 3s);
    ASSERT_TRUE(status) << "the close glyph must end the process at once";
    EXPECT_TRUE(e2e::ended_cleanly(status));
    program_ = Program{};
    EXPECT_FALSE(sees('R', witness_->times('R').size() + 1, 0, 500ms)) << "a click after the end";
}

}  // namespace
}  // namespace wine
