// The program started from a folder without its logo: it comes up without one and works.

#include <filesystem>
#include <system_error>

#include "app_session.h"

namespace e2e {
namespace {

// The window's icon as xprop prints it: its width, height and pixels, or "not found".
std::string window_icon(const std::string& window) {
    return run("xprop -id " + window + " _NET_WM_ICON");
}

// A copy of the executable alone in a fresh folder, removed again at the end.
class LonelyCopy {
public:
    LonelyCopy() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-no-logo-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        folder_ = pattern;
        std::error_code error;
        std::filesystem::create_directory(folder_ / "bin", error);
        // A copy, not a link: the program finds its data beside the resolved executable.
        std::filesystem::copy_file(VELMORA_EXE, folder_ / "bin" / "velmora-clicks", error);
        if (!error)
            exe_ = folder_ / "bin" / "velmora-clicks";
    }
    ~LonelyCopy() {
        std::error_code error;
        if (!folder_.empty())
            std::filesystem::remove_all(folder_, error);
    }
    LonelyCopy(const LonelyCopy&) = delete;
    LonelyCopy& operator=(const LonelyCopy&) = delete;

    const std::filesystem::path& exe() const { return exe_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path exe_;
};

TEST_F(AppTest, StartsWithoutItsLogoAndStillTogglesWithF6) {
    // The copy under test replaces the fixture's program, which has its logo: its window
    // carries the logo as its icon, which tells the two apart.
    const std::string logo_icon = window_icon(window_);
    ASSERT_EQ(logo_icon.find("not found"), std::string::npos) << logo_icon;
    LonelyCopy copy;
    ASSERT_FALSE(copy.exe().empty()) << "could not copy " << VELMORA_EXE;
    ASSERT_FALSE(std::filesystem::exists(copy.folder() / "share"));

    const pid_t lonely = spawn({copy.exe().string()});
    spawned_.push_back(lonely);
    ASSERT_GT(lonely, 0);
    EXPECT_TRUE(ended_cleanly(exits_within(app_, 5s))) << "the first copy must close";
    const auto found = wait_for_window(lonely);
    ASSERT_TRUE(found) << "the copy without a logo showed no window";
    window_ = *found;
    // Without the logo the window has no icon of ours (Qt may still put its own there).
    EXPECT_NE(window_icon(window_), logo_icon);

    target_->point_and_focus();
    witness_.reset();
    key("F6");
    EXPECT_TRUE(witness_.wait_for([&] { return witness_.button_presses(1) >= 3; }));
    key("F6");
    EXPECT_TRUE(becomes_quiet(1, 600ms)) << "F6 must stop the clicks";
    EXPECT_EQ(waitpid(lonely, nullptr, WNOHANG), 0) << "still running";
}

}  // namespace
}  // namespace e2e
