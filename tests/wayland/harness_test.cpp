// The test sessions themselves: what the harness presses into each compositor, and what a
// portal session clicks and types, reaches a native Wayland window exactly, and a refused
// consent sends nothing. Every test of the program on Wayland rests on these.

#include "wayland/session.h"

namespace wayland {
namespace {

constexpr int kQtKeyF6 = 0x01000035;

class HarnessTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HarnessTest, KeysAndClicksReachANativeWaylandWindowExactly) {
    Session session;
    ASSERT_TRUE(session.start(GetParam()));
    Witness witness;
    ASSERT_TRUE(witness.start()) << "the witness never got the focus";
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.start(GetParam()));
    ASSERT_TRUE(keyboard.warm_up(witness));

    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_TRUE(keyboard.key(kKeyE));
        ASSERT_TRUE(keyboard.key(kKeyF6));
        ASSERT_TRUE(keyboard.click(kButtonLeft));
        ASSERT_TRUE(keyboard.click(kButtonRight));
    }
    EXPECT_TRUE(Witness::wait_for([&] { return witness.presses(3) == kRounds; }));
    ASSERT_TRUE(witness.becomes_quiet(300ms));
    EXPECT_EQ(witness.typed("e"), kRounds);
    EXPECT_EQ(witness.key_presses(kQtKeyF6), kRounds);
    EXPECT_EQ(witness.count_kind("key"), 2 * kRounds) << "keys the harness never pressed";
    EXPECT_EQ(witness.count_kind("keyup"), 2 * kRounds) << "a key left held";
    EXPECT_EQ(witness.presses(1), kRounds);
    EXPECT_EQ(witness.presses(3), kRounds);
    EXPECT_EQ(witness.count_kind("release"), 2 * kRounds);
    if (HasFailure())
        ADD_FAILURE() << "the witness saw:\n" << witness.transcript();
}

INSTANTIATE_TEST_SUITE_P(Compositors, HarnessTest, ::testing::Values("kwin", "mutter"));

// A RemoteDesktop portal session of the tests' own (tests/wayland/portal_client.py), through
// the real xdg-desktop-portal: on KDE its real backend, on GNOME the tests' backend that stands
// in for the consent dialog and forwards to Mutter.
struct PortalCase {
    const char* name;
    const char* compositor;
    bool test_backend;
    const char* answer;  // what the tests' backend answers the consent question
};

class PortalSessionTest : public ::testing::TestWithParam<PortalCase> {};

TEST_P(PortalSessionTest, ClicksAndKeysOfAnApprovedSessionArriveAndARefusedOneSendsNothing) {
    const PortalCase& c = GetParam();
    Session session;
    ASSERT_TRUE(c.test_backend
                    ? session.start(c.compositor, VELMORA_TEST_PORTAL_FILE,
                                    std::string("/usr/bin/python3 '") + VELMORA_TEST_PORTAL + "'")
                    : session.start(c.compositor));
    if (c.test_backend) {
        std::ofstream(session.dir() + "/portal-answer") << c.answer << "\n";
    }
    Witness witness;
    ASSERT_TRUE(witness.start());
    Child client;
    ASSERT_TRUE(client.start({"/usr/bin/python3", VELMORA_PORTAL_CLIENT}));
    const auto started = client.read_line();
    ASSERT_TRUE(started);
    if (std::string(c.answer) == "refuse") {
        EXPECT_EQ(*started, "refused 1");
        EXPECT_NE(session.file("portal-calls").find("start refused"), std::string::npos);
        EXPECT_EQ(session.file("portal-calls").find("button"), std::string::npos);
        return;
    }
    ASSERT_EQ(*started, "started");

    // Until the compositor's new virtual devices are in place, events are lost (Mutter).
    ASSERT_TRUE(Witness::wait_for(
        [&] {
            client.write_line("move");
            client.read_line();
            client.write_line("keysym 0xffe1");  // Shift_L
            client.read_line();
            return Witness::wait_for([&] { return witness.key_presses(kQtKeyShift) > 0; }, 200ms);
        },
        10s));
    client.write_line("click 0x110");
    client.read_line();
    ASSERT_TRUE(Witness::wait_for([&] { return witness.presses(1) > 0; }));
    ASSERT_TRUE(witness.becomes_quiet(300ms));
    witness.reset();

    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        for (const char* command : {"click 0x110", "keysym 0x65", "keysym 0x20ac"}) {
            ASSERT_TRUE(client.write_line(command));
            ASSERT_EQ(client.read_line(), "ok");
        }
    }
    EXPECT_TRUE(Witness::wait_for([&] { return witness.typed("€") == kRounds; }));
    ASSERT_TRUE(witness.becomes_quiet(300ms));
    EXPECT_EQ(witness.presses(1), kRounds);
    EXPECT_EQ(witness.typed("e"), kRounds);
    EXPECT_EQ(witness.typed("€"), kRounds) << "a character on no key of the layout";
    EXPECT_EQ(witness.count_kind("key"), 2 * kRounds);
    EXPECT_EQ(witness.count_kind("keyup"), 2 * kRounds);
    if (HasFailure())
        ADD_FAILURE() << "the witness saw:\n" << witness.transcript();
    client.finish(5s);
}

INSTANTIATE_TEST_SUITE_P(
    Portals, PortalSessionTest,
    ::testing::Values(PortalCase{"KdeOnKwin", "kwin", false, ""},
                      PortalCase{"ApprovedOnMutter", "mutter", true, "approve"},
                      PortalCase{"RefusedOnMutter", "mutter", true, "refuse"}),
    [](const ::testing::TestParamInfo<PortalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace wayland
