#pragma once
// The hotkey on Sway, with no configuration by the user: bound through sway's IPC
// (SWAYSOCK) to a `nop` of the program's own, whose runs sway reports as binding events. Sway
// takes the key from the focused window, whichever it is (no program may see every key on
// Wayland). A binding outlives the program that made it, until sway reloads its
// configuration: so it is taken back at exit, a crashed run's binding is taken back at the
// next start (the key bound is kept in a file), and a reload makes it anew.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/input.h"

namespace platform::wlroots {

struct SwayHotkeyOptions {
    std::string socket;  // sway's IPC socket (SWAYSOCK)
    // The file that names the key bound while the program runs; empty: none kept.
    std::string record;
    // The word after `nop` in the binding, by which its runs are told from the user's own.
    std::string token = "velmora-clicks-hotkey";
};

// Where the running program keeps the key it has bound: in XDG_RUNTIME_DIR, which only the
// user can read. Empty without one.
std::string default_record_path();

class SwayHotkey final : public GlobalHotkey {
public:
    // `also`: another hotkey started and stopped with this one, whose toggles count the same
    // (the "toggle" action on the session bus); may be null.
    SwayHotkey(SwayHotkeyOptions options, std::unique_ptr<GlobalHotkey> also);
    ~SwayHotkey() override;
    SwayHotkey(const SwayHotkey&) = delete;
    SwayHotkey& operator=(const SwayHotkey&) = delete;

    void start(const Key& key, Handler toggle) override;
    void rebind(const Key& key) override;
    bool bound() const override;
    void stop() override;

private:
    void run(Key key);
    void wake() const;

    const SwayHotkeyOptions options_;
    const std::unique_ptr<GlobalHotkey> also_;
    Handler toggle_;  // set by start() before the thread begins
    int wake_fd_ = -1;
    std::atomic<bool> bound_{false};

    std::mutex mutex_;
    std::optional<Key> next_key_;  // asked for by rebind(), not bound yet
    bool stopping_ = false;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace platform::wlroots
