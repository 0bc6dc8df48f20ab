// The Windows shell calls against the real system (run under Wine or on a Windows desktop):
// these tests create windows, and start copies of this executable under other names to stand
// for a running copy of the program and for another program that shows the same title.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// ---- The stand-in process ------------------------------------------------------------------

// Started as `<copy of this executable> --velmora-window-child <title> [main]`, the process
// shows a top-level window titled <title>, made the program's main window by make_app_window
// when "main" is given, and ends with one of these codes instead of running tests.
constexpr wchar_t kChildSwitch[] = L"--velmora-window-child";
constexpr DWORD kClosedOnRequest = 40;  // a WM_CLOSE arrived
constexpr DWORD kEndedByTest = 41;      // the test's own WM_APP arrived first
constexpr DWORD kTimedOut = 42;
constexpr DWORD kNoWindow = 43;

DWORD serve_window(const wchar_t* title, bool main_window) {
    HWND window = CreateWindowExW(0, L"STATIC", title, WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return kNoWindow;
    if (main_window)
        make_app_window(NativeWindow{nullptr, reinterpret_cast<std::uintptr_t>(window)});
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, 1, 30'000, nullptr);
    MSG message;
    // Posted messages arrive in order: a WM_CLOSE posted before the test's WM_APP is seen first.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_CLOSE)
            return kClosedOnRequest;
        if (message.message == WM_APP)
            return kEndedByTest;
        if (message.message == WM_TIMER)
            return kTimedOut;
        DispatchMessageW(&message);
    }
    return kTimedOut;
}

// Runs before main(), so that GoogleTest never sees the switch.
const bool child_checked = [] {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments && (count == 3 || count == 4) && std::wstring(arguments[1]) == kChildSwitch)
        ExitProcess(
            serve_window(arguments[2], count == 4 && std::wstring(arguments[3]) == L"main"));
    LocalFree(arguments);
    return true;
}();

// ---- Tests ---------------------------------------------------------------------------------

// A top-level window of this process; platform_tests.exe is not the program, and the window
// is its own, so close_running_copy must leave it alone on both counts.
class OwnWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window_ =
            CreateWindowExW(0, L"STATIC", L"Velmora platform test window", WS_OVERLAPPED, 0, 0, 100,
                            100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window_, nullptr);
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    }
    void TearDown() override {
        if (window_)
            DestroyWindow(window_);
    }
    bool close_requested() {
        MSG message;
        return PeekMessageW(&message, window_, WM_CLOSE, WM_CLOSE, PM_REMOVE) != 0;
    }

    HWND window_ = nullptr;
};

TEST_F(OwnWindow, CloseRunningCopyLeavesThisProcessAlone) {
    EXPECT_EQ(RunningCopy::none, close_running_copy("Velmora platform test window"));
    EXPECT_FALSE(close_requested());
}

TEST_F(OwnWindow, CloseRunningCopyFindsNothingForUnusedAndOddTitles) {
    for (const char* title :
         {"", "Velmora platform test window that does not exist", "\xC3(\xFF bad UTF-8"}) {
        EXPECT_EQ(RunningCopy::none, close_running_copy(title)) << title;
    }
    EXPECT_FALSE(close_requested());
}

// For a window of its own process, GetWindowTextW waits for the window's thread to answer.
TEST(CloseRunningCopy, DoesNotWaitForABusyThreadOfThisProcess) {
    constexpr wchar_t kTitle[] = L"Velmora window of a busy thread";
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    std::promise<HWND> made;
    std::thread busy([&] {
        HWND window = CreateWindowExW(0, L"STATIC", kTitle, WS_OVERLAPPED, 0, 0, 100, 100, nullptr,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
        made.set_value(window);
        WaitForSingleObject(release, INFINITE);  // busy: takes no messages meanwhile
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (window)
            DestroyWindow(window);
    });
    const bool window_made = made.get_future().get() != nullptr;
    std::future<RunningCopy> sent = std::async(
        std::launch::async, [] { return close_running_copy("Velmora window of a busy thread"); });
    const bool prompt = sent.wait_for(5s) == std::future_status::ready;
    SetEvent(release);
    busy.join();
    CloseHandle(release);
    ASSERT_TRUE(window_made);
    EXPECT_TRUE(prompt) << "close_running_copy waited for a thread of its own process";
    EXPECT_EQ(RunningCopy::none, sent.get());
}

// Copies of this executable in a folder of their own, each started as a stand-in process.
class RunningCopies : public ::testing::Test {
protected:
    struct Child {
        PROCESS_INFORMATION process{};
        HWND window = nullptr;
    };

    void SetUp() override {
        wchar_t buffer[MAX_PATH + 1] = {};
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, buffer), 0u);
        folder_ =
            std::wstring(buffer) + L"velmora-copies-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
        ASSERT_TRUE(length > 0 && length <= MAX_PATH);
        self_ = std::wstring(buffer, length);
        title_ = L"Velmora running copy test " + std::to_wstring(GetCurrentProcessId());
    }

    void TearDown() override {
        for (Child& child : children_) {
            if (WaitForSingleObject(child.process.hProcess, 0) == WAIT_TIMEOUT)
                TerminateProcess(child.process.hProcess, 1);
            WaitForSingleObject(child.process.hProcess, 10'000);
            CloseHandle(child.process.hProcess);
            CloseHandle(child.process.hThread);
        }
        for (const std::wstring& image : images_)
            DeleteFileW(image.c_str());
        RemoveDirectoryW(folder_.c_str());
    }

    std::string title_utf8() const { return std::string(title_.begin(), title_.end()); }

    // Starts the stand-in as `image_name` and waits until its window is up; `main_window`
    // makes that window the program's main window, as the program does with its own.
    Child* spawn(const std::wstring& image_name, bool main_window = false) {
        const std::wstring image = folder_ + L"\\" + image_name;
        if (!CopyFileW(self_.c_str(), image.c_str(), FALSE)) {
            ADD_FAILURE() << "cannot copy the test executable, error " << GetLastError();
            return nullptr;
        }
        images_.push_back(image);
        std::wstring command = L"\"" + image + L"\" " + kChildSwitch + L" \"" + title_ + L"\"" +
                               (main_window ? L" main" : L"");
        Child child;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(image.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &child.process)) {
            ADD_FAILURE() << "cannot start the stand-in, error " << GetLastError();
            return nullptr;
        }
        children_.push_back(child);
        Child& started = children_.back();
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        // Until the window shows: the stand-in shows it only once it is set up, the main
        // window's mark included, and a window found by its title alone may not have it yet.
        while (!started.window && std::chrono::steady_clock::now() < deadline) {
            const HWND window = window_of(started.process.dwProcessId);
            if (window && IsWindowVisible(window))
                started.window = window;
            if (!started.window &&
                WaitForSingleObject(started.process.hProcess, 10) != WAIT_TIMEOUT)
                break;  // ended early
        }
        if (!started.window) {
            ADD_FAILURE() << "the stand-in's window did not appear";
            return nullptr;
        }
        return &started;
    }

    // How the stand-in ended; kTimedOut when it is still running after a while.
    static DWORD outcome(const Child& child) {
        if (WaitForSingleObject(child.process.hProcess, 20'000) != WAIT_OBJECT_0)
            return kTimedOut;
        DWORD code = 0;
        GetExitCodeProcess(child.process.hProcess, &code);
        return code;
    }

    std::wstring title_;

private:
    HWND window_of(DWORD process_id) const {
        for (HWND window = FindWindowExW(nullptr, nullptr, nullptr, title_.c_str()); window;
             window = FindWindowExW(nullptr, window, nullptr, title_.c_str())) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_id)
                return window;
        }
        return nullptr;
    }

    std::wstring folder_;
    std::wstring self_;
    std::vector<std::wstring> images_;
    std::deque<Child> children_;  // stable addresses for spawn()'s callers
};

TEST_F(RunningCopies, OnlyTheCopyOfThisProgramIsAskedToClose) {
    const Child* other = spawn(L"other-program.exe");
    ASSERT_TRUE(other);
    EXPECT_EQ(RunningCopy::none, close_running_copy(title_utf8()));

    const Child* ours = spawn(L"velmora-clicks.exe");
    ASSERT_TRUE(ours);
    EXPECT_EQ(RunningCopy::asked, close_running_copy(title_utf8()));
    EXPECT_EQ(outcome(*ours), kClosedOnRequest);

    ASSERT_TRUE(PostMessageW(other->window, WM_APP, 0, 0));
    EXPECT_EQ(outcome(*other), kEndedByTest) << "the other program was asked to close";
}

// A renamed copy of the program is still recognised by its main window's mark, while another
// program that merely bears the title (under any file name but the program's) is left alone.
TEST_F(RunningCopies, ARenamedCopyIsRecognisedByItsMainWindow) {
    const Child* other = spawn(L"other-program.exe");
    ASSERT_TRUE(other);
    const Child* renamed = spawn(L"my clicker (2).exe", true);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(RunningCopy::asked, close_running_copy(title_utf8()));
    EXPECT_EQ(outcome(*renamed), kClosedOnRequest);
    EXPECT_EQ(RunningCopy::none, close_running_copy(title_utf8()));

    ASSERT_TRUE(PostMessageW(other->window, WM_APP, 0, 0));
    EXPECT_EQ(outcome(*other), kEndedByTest) << "the other program was asked to close";
}

TEST(AppUserModelId, SwallowsEveryInput) {
    set_app_user_model_id(L"");
    set_app_user_model_id(std::wstring_view(L"Brindle.AutoClicker.v1\0tail", 27));
    set_app_user_model_id(std::wstring(200, L'x'));  // past the 128 characters Windows allows
    set_app_user_model_id(L"Brindle.AutoClicker.v1");
}

}  // namespace
}  // namespace platform
