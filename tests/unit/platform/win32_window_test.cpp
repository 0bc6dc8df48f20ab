// The calls on the program's own window against the real system (under Wine or on Windows):
// taskbar presence, the shape in device pixels, and the topmost band.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/shell.h"

namespace platform {
namespace {

NativeWindow native(HWND window) {
    return {nullptr, reinterpret_cast<std::uintptr_t>(window)};
}

LONG ex_style(HWND window) {
    return GetWindowLongW(window, GWL_EXSTYLE);
}

// A popup window as a toolkit makes an undecorated one, with a child window inside it standing
// for a toolkit that reports the inner window; an owner window that must stay untouched.
class ToolkitWindow : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = make(nullptr, WS_EX_TOOLWINDOW, WS_POPUP);
        top_ = make(owner_, WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES, WS_POPUP);
        inner_ = make(top_, 0, WS_CHILD | WS_VISIBLE);
        ASSERT_TRUE(owner_ && top_ && inner_);
        ShowWindow(top_, SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        for (HWND window : {inner_, top_, owner_})
            if (window)
                DestroyWindow(window);
    }
    static HWND make(HWND parent, DWORD ex, DWORD style) {
        return CreateWindowExW(ex, L"STATIC", L"Auto Clicker", style, 10, 10, 40, 40, parent,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }

    HWND owner_ = nullptr;
    HWND top_ = nullptr;
    HWND inner_ = nullptr;
};

TEST_F(ToolkitWindow, AppWindowStyleOnTheTopLevelWindowOnly) {
    // Reported as the inner child and as the top-level window itself: the top-level window
    // changes either way, its owner never does.
    for (HWND reported : {inner_, top_}) {
        SetWindowLongW(top_, GWL_EXSTYLE, WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES);
        make_app_window(native(reported));
        const LONG style = ex_style(top_);
        EXPECT_EQ(style & WS_EX_TOOLWINDOW, 0) << reported;
        EXPECT_NE(style & WS_EX_APPWINDOW, 0) << reported;
        EXPECT_NE(style & WS_EX_ACCEPTFILES, 0) << "other bits stay";
        EXPECT_NE(ex_style(owner_) & WS_EX_TOOLWINDOW, 0) << "the owner is not ours to change";
        EXPECT_EQ(ex_style(owner_) & WS_EX_APPWINDOW, 0);
    }
    RECT place{};
    GetWindowRect(top_, &place);
    EXPECT_EQ(place.left, 10) << "applying the frame style neither moves nor resizes";
    EXPECT_EQ(place.right - place.left, 40);
}

TEST(AppWindowStyle, ClearsToolWindowSetsAppWindowKeepsTheRest) {
    EXPECT_EQ(app_window_style(0x80), 0x40000);
    EXPECT_EQ(app_window_style(0), 0x40000);
    EXPECT_EQ(app_window_style(static_cast<std::int32_t>(0xFFFFFFFF)), -129);
    EXPECT_EQ(app_window_style(0x40008), 0x40008);
}

TEST_F(ToolkitWindow, ShapeIsExactlyTheGivenDevicePixels) {
    // Two rows of a ring-like shape, touching: no seam between them, nothing outside.
    ASSERT_TRUE(set_window_shape(native(inner_), {{5, 0, 30, 1}, {0, 1, 40, 39}}));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(top_, region), ERROR);
    const struct {
        int x, y;
        bool inside;
    } points[] = {{0, 0, false}, {4, 0, false},  {5, 0, true},   {34, 0, true},  {35, 0, false},
                  {0, 1, true},  {39, 39, true}, {20, 20, true}, {40, 20, false}};
    for (const auto& point : points) {
        EXPECT_EQ(PtInRegion(region, point.x, point.y) != 0, point.inside)
            << point.x << "," << point.y;
    }
    DeleteObject(region);
}

TEST(WindowCalls, AGoneOrMissingWindowIsIgnored) {
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    DestroyWindow(gone);
    for (HWND window : {static_cast<HWND>(nullptr), gone}) {
        make_app_window(native(window));
        EXPECT_FALSE(set_window_shape(native(window), {{0, 0, 1, 1}}));
    }
}

}  // namespace
}  // namespace platform
