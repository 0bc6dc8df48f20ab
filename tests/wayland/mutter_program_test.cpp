// The program on GNOME's compositor (Mutter 43), whose portal has no GlobalShortcuts: the
// hotkey comes as the org.freedesktop.Application "toggle" action that a user's own keyboard
// shortcut runs. The consent dialog is answered by the tests' RemoteDesktop backend
// (tests/wayland/test_portal.py), which records every call and forwards the input to Mutter.

#include "wayland/program.h"

namespace wayland {
namespace {

class MutterProgramTest : public ProgramTest {
protected:
    void start(const std::string& answer) {
        ASSERT_NO_FATAL_FAILURE(
            start_session("mutter", VELMORA_TEST_PORTAL_FILE,
                          std::string("/usr/bin/python3 '") + VELMORA_TEST_PORTAL + "'"));
        std::ofstream(session_.dir() + "/portal-answer") << answer << "\n";
        ASSERT_NO_FATAL_FAILURE(start_program());
    }

    // Runs the program's "toggle" action as a desktop shortcut would; false while the program
    // does not offer it (yet).
    static bool toggle_action() {
        return run(std::string("gdbus call --session --dest ") + VELMORA_APP_ID +
                   " --object-path " + VELMORA_APP_PATH +
                   " --method org.freedesktop.Application.ActivateAction toggle [] {} "
                   ">/dev/null 2>&1 && echo ok") == "ok";
    }

    // Lines of the tests' portal backend's record that start with `prefix`.
    int recorded(const std::string& prefix) const {
        std::istringstream lines(session_.file("portal-calls"));
        int n = 0;
        for (std::string line; std::getline(lines, line);)
            n += line.rfind(prefix, 0) == 0;
        return n;
    }
};

TEST_F(MutterProgramTest, ToggleActionStartsAndStopsClicksThroughTheConsentedSession) {
    ASSERT_NO_FATAL_FAILURE(start("approve"));
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, "0.02"));
    ASSERT_TRUE(Witness::wait_for(toggle_action, 10s)) << "no toggle action on the bus";
    ASSERT_TRUE(Witness::wait_for([&] { return witness_.presses(1) >= 10; }, 10s))
        << witness_.transcript();
    ASSERT_TRUE(toggle_action());
    ASSERT_TRUE(witness_.becomes_quiet(500ms));
    EXPECT_EQ(recorded("start approved"), 1) << "one consent a run";
    // Every click the program sent reached the Wayland program, and nothing else did.
    EXPECT_EQ(witness_.presses(1), recorded("button 272 1"))
        << witness_.transcript() << "the portal was told:\n"
        << session_.file("portal-calls");
    EXPECT_EQ(witness_.releases(1), witness_.presses(1));
    EXPECT_EQ(recorded("button 272 0"), recorded("button 272 1")) << "a button left held";
    // In the order sent: a release that overtook its press lost that click in Mutter.
    std::istringstream lines(session_.file("portal-calls"));
    std::string expected = "button 272 1";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("button", 0) != 0)
            continue;
        EXPECT_EQ(line, expected) << session_.file("portal-calls");
        if (line != expected)
            break;
        expected = line == "button 272 1" ? "button 272 0" : "button 272 1";
    }
    EXPECT_EQ(recorded("start"), 1) << "the session is held for the whole run";
}

// Mutter 43 shows the corners see-through (by the X shape, and by the window's alpha), but
// with Debian 12's XWayland (22.1) it makes no input region of the X shape: the widget's
// surface keeps the pointer over its corners, and their presses reach no window. Measured: an
// input shape of the program's own changes nothing unless it is empty (then every press of
// the window goes through).
TEST_F(MutterProgramTest, TheCornersShowWhatLiesBehindYetTakeTheirPresses) {
    ASSERT_NO_FATAL_FAILURE(start("approve"));
    ASSERT_NO_FATAL_FAILURE(corners_show_what_lies_behind());
    corners_take_presses(false);
}

TEST_F(MutterProgramTest, RefusedConsentShowsTheSignAndNoClickIsClaimed) {
    ASSERT_NO_FATAL_FAILURE(start("refuse"));
    ASSERT_TRUE(Witness::wait_for([&] { return recorded("start refused") == 1; }, 10s));
    EXPECT_TRUE(Witness::wait_for([&] { return no_input_sign(); }))
        << "the status box does not show that no input can be sent";

    ASSERT_TRUE(Witness::wait_for(toggle_action, 10s));
    // Clicks every 0.1 s would have come within this second; none may.
    EXPECT_FALSE(Witness::wait_for([&] { return witness_.presses(1) > 0; }, 1s));
    ASSERT_TRUE(toggle_action());
    EXPECT_EQ(recorded("button"), 0) << "a click sent through a refused session";
    // The toggle asked again, and was refused again. (If that refusal came before the second
    // toggle, the second one was a switch to RUNNING too, and asked a third time.)
    EXPECT_TRUE(Witness::wait_for([&] { return recorded("start refused") >= 2; }));
    EXPECT_TRUE(Witness::wait_for([&] { return no_input_sign(); }));
    EXPECT_TRUE(program_alive());
}

}  // namespace
}  // namespace wayland
