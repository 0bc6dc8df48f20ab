#pragma once
// The whole Windows program under Wine on the test's X server, driven as a user would: pointer
// and typing through X (XTest, xdotool), keys through SendInput inside the Wine session from
// our witness program, which also sees what the program sends through low-level hooks (under
// Wine the program's clicks and key presses stay inside Wine; no X witness sees them). Outside
// witnesses: window geometry, window manager state, screen pixels.
//
// The Windows build (scripts/windows-build app) and a Wine prefix (WINEPREFIX) come from the
// caller; VELMORA_WINE_PROGRAM_DIR points at another folder holding the program (the unzipped
// release). Without the program the tests are skipped, unless VELMORA_REQUIRE_WINE is set.

#include "e2e/app_session.h"
#include "support/x_pixels.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

namespace wine {

using namespace std::chrono_literals;
using e2e::Geometry;
using e2e::run;
using e2e::screen_pixel;

// Virtual-key codes (Windows' values).
inline constexpr int kVkF6 = 0x75;
inline constexpr int kVkE = 0x45;
inline constexpr int kVkQ = 0x51;

inline std::string program_dir() {
    if (const char* dir = std::getenv("VELMORA_WINE_PROGRAM_DIR"); dir && *dir)
        return dir;
    return VELMORA_WINDOWS_DEPLOY;
}

inline bool wine_required() {
    const char* value = std::getenv("VELMORA_REQUIRE_WINE");
    return value != nullptr && *value != '\0';
}

// True once `condition` holds, polling; false when `timeout` passes first.
inline bool poll_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// What the witness saw: kind 'L' or 'R' (a button going down), 'K' (a key going down, `key`
// its virtual key) or 'C' (a character sent as such, `key` its UTF-16 unit), and when it was
// sent, in ms.
struct Seen {
    char kind = 0;
    int key = 0;
    double ms = 0;
};

// The witness program running under Wine, asked line by line over its standard streams.
class Witness {
public:
    bool start(const std::string& exe) {
        // A witness that died must fail the test that asks it, not kill the test process.
        signal(SIGPIPE, SIG_IGN);
        int to_child[2];
        int from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::vector<char*> args{const_cast<char*>("wine"), const_cast<char*>(exe.c_str()), nullptr};
        const int failed = posix_spawnp(&pid_, "wine", &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        to_ = to_child[1];
        from_ = from_child[0];
        fcntl(to_, F_SETFD, FD_CLOEXEC);
        fcntl(from_, F_SETFD, FD_CLOEXEC);
        if (failed != 0) {
            pid_ = -1;
            return false;
        }
        return read_line(60s) == "ready";
    }

    ~Witness() {
        if (pid_ > 0) {
            ask("quit", 0ms);
            close(to_);
            if (!e2e::exits_within(pid_, 5s)) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        if (from_ >= 0)
            close(from_);
    }

    // The reply to `request`; empty when none comes within `timeout` (or none is awaited).
    std::string ask(const std::string& request, std::chrono::milliseconds timeout = 10s) {
        const std::string line = request + "\n";
        if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return {};
        return timeout.count() > 0 ? read_line(timeout) : std::string();
    }

    bool press(int vk) { return ask("key " + std::to_string(vk)) == "ok"; }
    bool reset() { return ask("reset") == "ok"; }

    std::vector<Seen> seen() {
        std::vector<Seen> out;
        std::istringstream in(ask("seen"));
        std::string item;
        in >> item;  // "seen"
        while (in >> item) {
            Seen s;
            s.kind = item[0];
            const std::size_t colon = item.find(':');
            if (colon == std::string::npos)
                continue;
            if (s.kind == 'K' || s.kind == 'C')
                s.key = std::atoi(item.substr(1, colon - 1).c_str());
            s.ms = std::atof(item.c_str() + colon + 1);
            out.push_back(s);
        }
        return out;
    }

    // Times of what was seen of `kind` (and `key` for 'K' and 'C') since the last reset.
    std::vector<double> times(char kind, int key = 0) {
        std::vector<double> out;
        for (const Seen& s : seen()) {
            if (s.kind == kind && ((kind != 'K' && kind != 'C') || s.key == key))
                out.push_back(s.ms);
        }
        return out;
    }

    double now() {
        const std::string reply = ask("now");
        return reply.rfind("now ", 0) == 0 ? std::atof(reply.c_str() + 4) : 0.0;
    }

private:
    std::string read_line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd fd{from_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char chunk[4096];
            const ssize_t got = read(from_, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};

// One start of the program under Wine: its process and its main window.
struct Program {
    pid_t pid = -1;
    std::string window;
    int x = 0, y = 0;  // where its contents start on the screen
};

// Starts `exe` (a file name inside `dir`) under Wine from `dir`; the pid is Wine's process
// for it, which ends when the program ends.
inline pid_t start_in(const std::string& dir, const std::string& exe) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, null, 1);
    posix_spawn_file_actions_adddup2(&actions, null, 2);
    std::string path = "./" + exe;
    std::vector<char*> args{const_cast<char*>("wine"), path.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "wine", &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(null);
    return pid;
}

// The shown main window of the Wine process `pid` (Wine gives its windows the process's pid).
inline std::optional<std::string> main_window_of(pid_t pid, std::chrono::milliseconds timeout) {
    std::string found;
    poll_until(
        [&] {
            const std::string ids =
                run("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                    " --name '^Auto Clicker$' 2>/dev/null");
            found = ids.substr(0, ids.find('\n'));
            return !found.empty();
        },
        timeout);
    if (found.empty())
        return std::nullopt;
    return found;
}

inline bool near_colour(unsigned long pixel, unsigned long want, int tolerance = 12) {
    for (int shift : {16, 8, 0}) {
        const int a = static_cast<int>((pixel >> shift) & 0xff);
        const int b = static_cast<int>((want >> shift) & 0xff);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

// Saves the screen as a PNG for the reader of a failure; the path goes into the test's output.
inline void screenshot(const std::string& name) {
    const char* dir = std::getenv("VELMORA_WINE_SHOTS");
    const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/wine-" + name + ".png";
    run("import -window root '" + path + "' 2>/dev/null");
    std::cout << "screenshot: " << path << std::endl;
}

// Clicks per second of `times` (ms) as a fraction of 1 / delay, from the first to the last.
inline double fraction_of_ideal(const std::vector<double>& times, double delay) {
    if (times.size() < 2)
        return 0.0;
    const double span_s = (times.back() - times.front()) / 1000.0;
    return span_s > 0 ? (static_cast<double>(times.size() - 1) / span_s) * delay : 0.0;
}

// A suite's session: the witness and one start of the program, shared by the suite's tests
// (each runs in a process of its own under ctest, so a suite starts Wine's side once).
class WineSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (testsupport::display_unavailable() ||
            !std::filesystem::exists(program_dir() + "/velmora-clicks.exe"))
            return;
        if (!std::getenv("WINEDEBUG"))
            setenv("WINEDEBUG", "-all", 1);
        // Mono's and Gecko's installers would ask on screen in a new prefix.
        if (!std::getenv("WINEDLLOVERRIDES"))
            setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        witness_ = new Witness;
        if (!witness_->start(VELMORA_WINDOWS_WITNESS)) {
            delete witness_;
            witness_ = nullptr;
        }
    }
    static void TearDownTestSuite() {
        stop(program_);
        delete witness_;
        witness_ = nullptr;
    }

    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        if (!std::filesystem::exists(program_dir() + "/velmora-clicks.exe")) {
            if (wine_required())
                FAIL() << "no " << program_dir() << "/velmora-clicks.exe (VELMORA_REQUIRE_WINE)";
            GTEST_SKIP() << "no Windows build in " << program_dir();
        }
        ASSERT_NE(witness_, nullptr) << "the Windows witness did not start under Wine";
        if (program_.pid <= 0 || waitpid(program_.pid, nullptr, WNOHANG) != 0) {
            program_ = Program{};
            ASSERT_TRUE(launch(program_));
        }
        ASSERT_TRUE(witness_->reset());
    }

    // Starts `exe` from the program's folder, waits for its window and puts it at (100, 100).
    static bool launch(Program& program, const std::string& exe = "velmora-clicks.exe") {
        e2e::park_pointer();
        program.pid = start_in(program_dir(), exe);
        if (program.pid <= 0) {
            ADD_FAILURE() << "cannot start wine";
            return false;
        }
        const auto window = main_window_of(program.pid, 60s);
        if (!window) {
            ADD_FAILURE() << "no window titled Auto Clicker appeared";
            screenshot("no-window");
            return false;
        }
        program.window = *window;
        return place(program, 100, 100);
    }

    static bool place(Program& program, int x, int y) {
        run("xdotool windowmove --sync " + program.window + " " + std::to_string(x) + " " +
            std::to_string(y));
        const bool placed = poll_until([&] {
            const auto g = e2e::geometry(program.window);
            return g && g->x == x && g->y == y;
        });
        EXPECT_TRUE(placed) << "the window did not go to " << x << "," << y;
        // Wine maps the window before Qt's first paint: the bare disc on the right (where the
        // opacity slider shows once unpinned) has its colour once the face is drawn.
        EXPECT_TRUE(poll_until([&] {
            return near_colour(screen_pixel(x + 273, y + 150), 0x10151a);
        })) << "the face was not drawn";
        program.x = x;
        program.y = y;
        return placed;
    }

    static void stop(Program& program) {
        if (program.pid > 0 && waitpid(program.pid, nullptr, WNOHANG) == 0) {
            kill(program.pid, SIGKILL);
            waitpid(program.pid, nullptr, 0);
        }
        program = Program{};
    }

    // A press of the first button at (x, y) of the face, through X.
    static void click_face(int x, int y) {
        if (e2e::move_pointer(program_.x + x, program_.y + y))
            run("xdotool click 1");
    }
    static bool face_shows(int x, int y, unsigned long colour,
                           std::chrono::milliseconds timeout = 5s) {
        return poll_until(
            [&] { return near_colour(screen_pixel(program_.x + x, program_.y + y), colour); },
            timeout);
    }
    // Near-black pixels of the face in the rectangle at (`x`, `y`) (design coordinates).
    static int black_pixels(int x, int y, int width, int height) {
        return testsupport::black_pixels(0, program_.x + x, program_.y + y, width, height);
    }
    // Clicks land where the pointer is: over the bare desktop, left of the widget, they reach
    // no window of the program.
    static void point_at_desktop() { e2e::move_pointer(20, 400); }

    // Waits until `count` of what `kind` means has been seen (since the last reset).
    static bool sees(char kind, std::size_t count, int key = 0,
                     std::chrono::milliseconds timeout = 10s) {
        return poll_until([&] { return witness_->times(kind, key).size() >= count; }, timeout);
    }
    // True once nothing of `kind` has been seen for `quiet`; false if it goes on past 5 s.
    static bool becomes_quiet(char kind, std::chrono::milliseconds quiet, int key = 0) {
        return poll_until(
            [&] {
                const auto times = witness_->times(kind, key);
                return times.empty() ||
                       witness_->now() - times.back() >= static_cast<double>(quiet.count());
            },
            5s);
    }

    static inline Witness* witness_ = nullptr;
    static inline Program program_;
};

}  // namespace wine
