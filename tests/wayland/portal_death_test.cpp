// The portal process dies while the program clicks through it: the program lives on, shows
// that no input can be sent, and once the portal is back the next press of the hotkey clicks
// again.

#include "wayland/program.h"

namespace wayland {
namespace {

constexpr int kQtKeyF6 = 0x01000035;

class PortalDeathTest : public ProgramTest {};

TEST_F(PortalDeathTest, ProgramShowsTheSignAndClicksAgainAfterThePortalReturns) {
    ASSERT_NO_FATAL_FAILURE(start_session("kwin"));
    ASSERT_NO_FATAL_FAILURE(start_program());
    ASSERT_NO_FATAL_FAILURE(set_entry(e2e::kDelayEntry, "0.02"));
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << witness_.transcript();

    const pid_t portal = session_.portal_pid();
    ASSERT_GT(portal, 0);
    ASSERT_EQ(kill(portal, SIGKILL), 0);
    ASSERT_TRUE(witness_.becomes_quiet(500ms)) << "clicks went on without a portal";
    EXPECT_TRUE(Witness::wait_for([&] { return no_input_sign(); }))
        << "the status box does not show that no input can be sent";
    EXPECT_TRUE(program_alive());
    EXPECT_EQ(witness_.releases(1), witness_.presses(1)) << "a button left held";

    ASSERT_TRUE(session_.restart_portal());
    witness_.reset();
    ASSERT_TRUE(toggle_on_with(kKeyF6, kQtKeyF6)) << "no clicks after the portal came back:\n"
                                                  << witness_.transcript();
    EXPECT_FALSE(no_input_sign());
    ASSERT_TRUE(keyboard_->key(kKeyF6));
    ASSERT_TRUE(witness_.becomes_quiet(500ms));
    EXPECT_TRUE(program_alive());
}

}  // namespace
}  // namespace wayland
