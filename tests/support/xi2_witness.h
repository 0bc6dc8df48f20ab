#pragma once
// An outside witness of input on the X server: counts every button and key press the server
// processes, whoever made it, through XInput2 raw events on its own connection and thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Xlib stays out of this header: X.h defines macros (None, Bool, Status) that break GoogleTest
// headers included after it.
struct _XDisplay;

namespace testsupport {

struct InputEvent {
    enum class Kind { button, key };
    Kind kind = Kind::button;
    int detail = 0;            // button number, or keycode
    unsigned long keysym = 0;  // keys: the keycode's level-0 keysym when the press was read
    std::chrono::steady_clock::time_point at;
};

class Xi2Witness {
public:
    Xi2Witness() = default;
    Xi2Witness(const Xi2Witness&) = delete;
    Xi2Witness& operator=(const Xi2Witness&) = delete;
    ~Xi2Witness();

    // Connects and starts watching; false without a display or XInput2. Presses made after
    // start() returns are all counted.
    bool start();
    // Idempotent; the destructor calls it.
    void stop();
    // Forgets every press the server processed before the call, those still on their way to
    // the witness included.
    void reset();

    int button_presses(int button) const;
    int key_presses(int keycode) const;
    int key_presses_keysym(unsigned long keysym) const;
    std::vector<InputEvent> events() const;
    // Keycodes whose presses and releases since the last reset do not balance, with presses
    // minus releases: a key still down, or one released that was pressed before the reset.
    std::map<int, int> keys_left_down() const;
    int key_releases_total() const;

    // Polls `condition` until it holds or `timeout` passes; returns its last value.
    bool wait_for(const std::function<bool()>& condition,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Barrier: returns once every press the server processed before the call is counted, so a
    // test can assert that something did NOT happen. False on timeout or when not started.
    bool sync(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void run();
    void refresh_keymap();
    void record(InputEvent::Kind kind, int detail);
    void wake() const;

    _XDisplay* display_ = nullptr;
    int xi_opcode_ = 0;
    int xkb_event_base_ = -1;
    int wake_fd_ = -1;
    int min_keycode_ = 0;
    int max_keycode_ = 0;
    std::vector<unsigned long> level0_;  // by keycode - min_keycode_; the witness thread's alone
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::condition_variable synced_;
    std::uint64_t sync_asked_ = 0;
    std::uint64_t sync_done_ = 0;
    std::vector<InputEvent> events_;
    std::map<int, int> buttons_;
    std::map<int, int> keycodes_;
    std::map<unsigned long, int> keysyms_;
    std::map<int, int> key_releases_;
};

}  // namespace testsupport
