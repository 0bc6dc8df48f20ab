#pragma once
// End-to-end tests in a headless Wayland session of their own (scripts/lib/wayland.sh): the
// session's shell, a native Wayland witness that counts what a Wayland program receives, and
// a harness that presses keys into the compositor as a keyboard would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace wayland {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// evdev codes, as the compositors take them.
inline constexpr int kKeyEsc = 1;
inline constexpr int kKeyQ = 16;
inline constexpr int kKeyE = 18;
inline constexpr int kKeyLeftShift = 42;
inline constexpr int kKeyF6 = 64;
inline constexpr int kButtonLeft = 0x110;
inline constexpr int kButtonRight = 0x111;

// Qt key codes in the witness's lines.
inline constexpr int kQtKeyShift = 0x01000020;

// A child process with its standard input and output on pipes (standard error is the test's).
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { kill_now(); }

    // `extra_env` ("NAME=value") is added to the test's own environment for this child.
    bool start(const std::vector<std::string>& argv,
               const std::vector<std::string>& extra_env = {}) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> env_strings(extra_env);
        std::vector<char*> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.push_back(*e);
        for (std::string& e : env_strings)
            env.push_back(e.data());
        env.push_back(nullptr);
        const int r = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), env.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (r != 0) {
            pid_ = -1;
            close(in[1]);
            close(out[0]);
            return false;
        }
        to_ = in[1];
        from_ = fdopen(out[0], "r");
        return true;
    }

    // One line of its output without the newline; nothing at its end.
    std::optional<std::string> read_line() {
        if (from_ == nullptr)
            return std::nullopt;
        char* line = nullptr;
        std::size_t size = 0;
        const ssize_t n = getline(&line, &size, from_);
        std::optional<std::string> result;
        if (n >= 0) {
            result = std::string(line, static_cast<std::size_t>(n));
            if (!result->empty() && result->back() == '\n')
                result->pop_back();
        }
        std::free(line);
        return result;
    }

    bool write_line(const std::string& line) {
        const std::string text = line + "\n";
        return to_ >= 0 &&
               write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Closes its input and waits up to `timeout` for it to end, then kills it.
    void finish(std::chrono::milliseconds timeout) {
        if (to_ >= 0) {
            close(to_);
            to_ = -1;
        }
        if (pid_ > 0) {
            const auto deadline = Clock::now() + timeout;
            while (Clock::now() < deadline && waitpid(pid_, nullptr, WNOHANG) == 0)
                std::this_thread::sleep_for(10ms);
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
            pid_ = -1;
        }
        close_output();
    }

    // Kills it and closes its input; its output stays open, so that a thread reading it
    // meets the end of it instead of a closed stream.
    void terminate() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (to_ >= 0) {
            close(to_);
            to_ = -1;
        }
    }

    void kill_now() {
        terminate();
        close_output();
    }

    pid_t pid() const { return pid_; }

private:
    void close_output() {
        if (from_ != nullptr) {
            fclose(from_);
            from_ = nullptr;
        }
    }

    pid_t pid_ = -1;
    int to_ = -1;
    FILE* from_ = nullptr;
};

// A headless session run by scripts/lib/wayland.sh in a shell of its own. While it runs, the
// test process's environment is the session's (WAYLAND_DISPLAY, DISPLAY, the bus, the XDG
// folders), so that everything the test starts belongs to it; the old one comes back after.
// Closing the shell's input ends the session, so it is stopped even if the test dies.
class Session {
public:
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() { stop(); }

    // `compositor`: kwin or mutter; `portal_file`: the one .portal file the portal may use
    // (empty: the compositor's own; "none": no portal); `portal_backend`: the command that
    // starts the backend named in it, when that is not one of the system's.
    bool start(const std::string& compositor, const std::string& portal_file = "",
               const std::string& portal_backend = "") {
        const std::string script =
            std::string("source '") + VELMORA_WAYLAND_SCRIPT + "'\n" +
            (portal_backend.empty() ? std::string()
                                    : "WL_PORTAL_BACKEND=(" + portal_backend + ")\n") +
            "start_wayland_session \"$1\" \"$2\" || exit 1\n"
            "env -0 >\"$WL_DIR/env\"\n"
            "echo \"$WL_DIR\"\n"
            "while read -r command; do\n"
            "  case $command in\n"
            "  restart-portal) restart_portal && echo ok || echo failed ;;\n"
            "  portal-pid) echo \"$WL_PORTAL_PID\" ;;\n"
            "  esac\n"
            "done\n";
        if (!shell_.start({"bash", "-c", script, "wayland-session", compositor, portal_file}))
            return false;
        const auto folder = shell_.read_line();
        if (!folder || folder->empty())
            return false;
        dir_ = *folder;
        return enter(dir_ + "/env");
    }

    // Starts the portal and its backend again after a test killed them; waits until both
    // answer on the bus.
    bool restart_portal() {
        return shell_.write_line("restart-portal") && shell_.read_line() == "ok";
    }
    pid_t portal_pid() {
        if (!shell_.write_line("portal-pid"))
            return -1;
        const auto line = shell_.read_line();
        return line ? static_cast<pid_t>(std::atoi(line->c_str())) : -1;
    }

    // The session's folder; its logs are there (kwin.log or mutter.log, portal.log, ...).
    const std::string& dir() const { return dir_; }

    std::string file(const std::string& name) const {
        std::ifstream in(dir_ + "/" + name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void stop() {
        shell_.finish(15s);
        if (!saved_env_.empty()) {
            clearenv();
            for (const std::string& e : saved_env_)
                putenv_copy(e);
            saved_env_.clear();
        }
    }

private:
    bool enter(const std::string& env_file) {
        std::ifstream in(env_file, std::ios::binary);
        if (!in)
            return false;
        for (char** e = environ; *e != nullptr; ++e)
            saved_env_.emplace_back(*e);
        clearenv();
        std::string entry;
        while (std::getline(in, entry, '\0')) {
            if (entry.find('=') != std::string::npos)
                putenv_copy(entry);
        }
        return true;
    }
    static void putenv_copy(const std::string& entry) {
        const std::size_t eq = entry.find('=');
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }

    Child shell_;
    std::string dir_;
    std::vector<std::string> saved_env_;
};

// The native Wayland witness (tests/support/wayland_witness.cpp): a full-screen Wayland
// window whose every press it is told of is counted here, read on a thread of its own.
class Witness {
public:
    struct Event {
        long long at_us = 0;  // monotonic clock, as steady_clock
        std::string kind;     // press, release, key, keyup, repeat, focus, unfocus, ready
        std::string detail;   // button number or Qt key code in hex
        std::string text;     // a key's text
        int x = -1;           // a press's place in the witness, which fills the output
        int y = -1;
    };

    ~Witness() { stop(); }

    // Starts it and waits until it has the keyboard focus (unless `await_focus` is false).
    bool start(bool await_focus = true) {
        if (!child_.start({VELMORA_WAYLAND_WITNESS}, {"QT_QPA_PLATFORM=wayland"}))
            return false;
        reader_ = std::thread([this] {
            while (const auto line = child_.read_line()) {
                Event event;
                std::istringstream words(*line);
                words >> event.at_us >> event.kind >> event.detail;
                if (event.kind == "press")
                    words >> event.x >> event.y;
                if (event.kind == "key" || event.kind == "repeat") {
                    // The text is the rest after the third word's space, and may be a space.
                    std::size_t at = 0;
                    for (int word = 0; word < 3 && at != std::string::npos; ++word)
                        at = line->find(' ', at + (word > 0 ? 1 : 0));
                    if (at != std::string::npos)
                        event.text = line->substr(at + 1);
                }
                std::lock_guard lock(mutex_);
                events_.push_back(event);
                if (event.kind == "focus")
                    focused_ = has_focus_ = true;
                else if (event.kind == "unfocus")
                    has_focus_ = false;
            }
        });
        return !await_focus || wait_for([this] { return focused(); }, 20s);
    }

    void stop() {
        child_.terminate();
        if (reader_.joinable())
            reader_.join();
        child_.kill_now();
    }

    void reset() {
        std::lock_guard lock(mutex_);
        events_.clear();
    }

    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool focused() const {
        std::lock_guard lock(mutex_);
        return focused_;
    }
    // Whether it has the keyboard focus now (as far as its lines have told).
    bool has_focus() const {
        std::lock_guard lock(mutex_);
        return has_focus_;
    }

    // Presses of X11-numbered `button` (1 left, 3 right).
    int presses(int button) const { return count("press", std::to_string(button)); }
    int releases(int button) const { return count("release", std::to_string(button)); }
    // Key presses (autorepeats left out) whose text is `text`.
    int typed(const std::string& text) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Event& event : events_)
            n += event.kind == "key" && event.text == text;
        return n;
    }
    int key_presses(int qt_key) const {
        std::stringstream hex;
        hex << std::hex << qt_key;
        return count("key", hex.str());
    }
    int key_releases(int qt_key) const {
        std::stringstream hex;
        hex << std::hex << qt_key;
        return count("keyup", hex.str());
    }
    // Key presses and releases of every kind, for "nothing typed" and "nothing held".
    int count_kind(const std::string& kind) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Event& event : events_)
            n += event.kind == kind;
        return n;
    }

    // Everything seen, one event a line, for a failure's message.
    std::string transcript() const {
        std::string text;
        for (const Event& event : events())
            text += std::to_string(event.at_us) + " " + event.kind + " " + event.detail + " " +
                    (event.kind == "press" ? std::to_string(event.x) + " " + std::to_string(event.y)
                                           : event.text) +
                    "\n";
        return text;
    }

    static bool wait_for(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        while (!condition()) {
            if (Clock::now() >= deadline)
                return condition();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    // True once no press of any button or key has come for `quiet`; false if they go on
    // past `timeout`.
    bool becomes_quiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout = 5s) {
        return wait_for(
            [&] {
                long long last = 0;
                for (const Event& event : events()) {
                    if (event.kind == "press" || event.kind == "key")
                        last = event.at_us;
                }
                const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                                          Clock::now().time_since_epoch())
                                          .count();
                return now - last >= std::chrono::microseconds(quiet).count();
            },
            timeout);
    }

private:
    int count(const std::string& kind, const std::string& detail) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const Event& event : events_)
            n += event.kind == kind && event.detail == detail;
        return n;
    }

    Child child_;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    bool focused_ = false;    // it has had the focus once
    bool has_focus_ = false;  // it has it now
};

// Presses keys and buttons into the compositor as the user's own devices would
// (tests/support/wayland_press.cpp): KWin's fake input, or Mutter's own remote desktop.
class Keyboard {
public:
    ~Keyboard() { child_.finish(5s); }

    bool start(const std::string& compositor) {
        return child_.start({VELMORA_PRESS, compositor}) && child_.read_line() == "ready";
    }
    // Sends `command` (see wayland_press.cpp) and returns the monotonic time in microseconds
    // at which it went out, once the compositor has taken it; nothing on failure.
    std::optional<long long> send(const std::string& command) {
        if (!child_.write_line(command))
            return std::nullopt;
        const auto answer = child_.read_line();
        long long at = 0;
        if (!answer || std::sscanf(answer->c_str(), "ok %lld", &at) != 1)
            return std::nullopt;
        return at;
    }
    std::optional<long long> key(int code) { return send("key " + std::to_string(code)); }
    std::optional<long long> click(int code) { return send("click " + std::to_string(code)); }

    // A new session's virtual devices appear with its first events, and Mutter loses the
    // events of the first moments: Shift taps (and a pointer motion) until the witness has
    // seen one, after which every press arrives. Forgets what the witness saw meanwhile.
    bool warm_up(Witness& witness) {
        const bool seen = Witness::wait_for(
            [&] {
                const int released_before = witness.key_releases(kQtKeyShift);
                send("move 1 0");
                send("key " + std::to_string(kKeyLeftShift));
                // This tap's release too: one still on its way would be counted after the
                // reset. Not merely some release: Mutter may lose a tap's press and still
                // deliver its release, which would then stand for the release of a later tap.
                // Releases arrive in order, so once this tap's is in, none is left to come.
                return Witness::wait_for(
                    [&] {
                        return witness.key_presses(kQtKeyShift) > 0 &&
                               witness.key_releases(kQtKeyShift) > released_before;
                    },
                    200ms);
            },
            10s);
        witness.reset();
        return seen;
    }

private:
    Child child_;
};

inline long long now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
        .count();
}

}  // namespace wayland
