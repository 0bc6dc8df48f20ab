// The program started as in a Wayland session, on the test's X server standing in for XWayland:
// the window must stay an X11 client whatever Qt would pick, and a desktop with no portal must
// show that no input can be sent instead of pretending to click.

#include <cstdlib>

#include "app_session.h"

namespace e2e {
namespace {

TEST(WaylandStart, WithoutAnXDisplayItSaysSoAndFails) {
    const std::string out =
        run("env -u DISPLAY WAYLAND_DISPLAY=velmora-none XDG_SESSION_TYPE=wayland " +
            std::string(VELMORA_EXE) + " 2>&1; echo status=$?");
    EXPECT_NE(out.find("XWayland"), std::string::npos) << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

// The environment of a Wayland session whose desktop offers no portal (no session bus at all),
// with Qt told to use Wayland: the program must ignore that and use the X server.
class WaylandWithoutPortalTest : public AppTest {
protected:
    void SetUp() override {
        for (const auto& [name, value] : kSession) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
        AppTest::SetUp();
    }
    void TearDown() override {
        AppTest::TearDown();
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    static constexpr std::pair<const char*, const char*> kSession[] = {
        {"WAYLAND_DISPLAY", "velmora-no-compositor"},
        {"XDG_SESSION_TYPE", "wayland"},
        {"QT_QPA_PLATFORM", "wayland"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus"},
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The status box's background while no input can be sent (a point left of its text).
constexpr int kStatusBox[] = {70, 200};

TEST_F(WaylandWithoutPortalTest, TheWindowIsAnX11ClientAndF6ShowsNoInputWithoutClicking) {
    // SetUp found the window on the X server: Qt's xcb platform, not its Wayland one.
    target_->point_and_focus();
    witness_.reset();
    // No GlobalShortcuts either: the key listener keeps the hotkey.
    key("F6");
    EXPECT_TRUE(witness_.wait_for([&] {
        return pixel_is(kStatusBox[0], kStatusBox[1], {255, 68, 68});
    })) << "the status box never showed NO INPUT";
    EXPECT_EQ(presses(1), 0) << "a click went out although no input can be sent";
    // The hotkey still works and asks again, which fails again: the sign comes back and no
    // click ever goes out.
    key("F6");
    EXPECT_TRUE(becomes_quiet(1, 500ms));
    EXPECT_TRUE(witness_.wait_for([&] {
        return pixel_is(kStatusBox[0], kStatusBox[1], {255, 68, 68});
    }));
    EXPECT_EQ(presses(1), 0);
}

}  // namespace
}  // namespace e2e
