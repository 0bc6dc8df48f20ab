#pragma once
// The click worker's loop, kept apart from the application record and the real clock so that
// tests can drive it with platform/fake controllers and a scripted sleeper.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/input.h"

namespace clicking {

enum class Mode { mouse_left, mouse_right, keyboard };

// "Mouse L", "Mouse R", "Keyboard".
std::string_view mode_name(Mode mode);
// Inverse of mode_name; any other text selects the keyboard, as the worker treats it.
Mode mode_from_name(std::string_view name);

// A text that the UI thread owns and another thread reads. The lock is held only while the
// text is copied in or out, so the reader never waits on the UI.
class GuardedText {
public:
    explicit GuardedText(std::string initial = {}) : text_(std::move(initial)) {}
    void set(std::string text);
    std::string get() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// The worker's only way to pass time; the real one is platform::precise_sleep, aimed early by
// AimedSleeper (wake_aim.h).
class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Sleeps `seconds` unless `stop` turns true first; returns false when stopped.
    virtual bool sleep(double seconds, const std::atomic<bool>& stop) = 0;
};

class PreciseSleeper final : public Sleeper {
public:
    bool sleep(double seconds, const std::atomic<bool>& stop) override;
};

// Lets the idle worker block until there is work instead of polling `running`: it makes no
// wake-ups while idle, and the first action follows the toggle at once.
// Contract for writers: call notify() after every write of `running` or of the stop flag.
// notify() passes through the mutex, so a write made just before the waiter checks its
// condition and goes to sleep is never missed.
class RunSignal {
public:
    void notify();
    // Blocks until `running` or `stop` is true; returns at once if either already is.
    void wait(const std::atomic<bool>& running, const std::atomic<bool>& stop);
    // Blocks until `toggles_pending` is 0 or `stop` is true.
    void wait_for_toggles(const std::atomic<int>& toggles_pending, const std::atomic<bool>& stop);
    // How many threads are blocked in wait() now; lets tests see the worker go idle.
    int waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
};

// What the worker reads; every member is owned by the application record.
struct WorkerInputs {
    const std::atomic<bool>& running;
    const std::atomic<Mode>& mode;
    const GuardedText& delay_text;
    const GuardedText& key_text;
    // Set once at shutdown. `action_mutex` is held across the stop check and one action, so
    // once the stopper has set `stop` under that mutex no further action can start.
    const std::atomic<bool>& stop;
    std::mutex& action_mutex;
    // Notified whenever `running` or `stop` changes, and when `toggles_pending` falls.
    RunSignal& run_signal;
    // Toggles of `running` that the hotkey has asked for and the UI thread has not yet made.
    // The key listener raises it before it posts the toggle; the UI thread lowers it (and
    // notifies) once `running` is written. The hotkey reaches the listener at once, but the
    // posted toggle may wait for a busy UI thread, and every action made in between would
    // follow the user's stop. So no action starts while a toggle is pending.
    const std::atomic<int>& toggles_pending;
};

// How long the worker waits for the system to deliver its last action before it writes that
// action off and goes on: a target frozen for longer than this then receives one action per
// this time, not one per delay. Far above a delivery's usual time (well under 200 ms even for
// a page that takes only a few hundred clicks a second), so a slow target only slows the rate.
inline constexpr std::chrono::milliseconds kDeliveryTimeout{1000};

// One pass of the loop. `running` is looked at only here, at the start: while it is false the
// pass blocks on `run_signal` and returns, so the next pass acts at once; while it is true the
// pass reads the delay, reads the mode once, acts, sleeps the whole delay, which no toggle cuts
// short, and then waits until the action has been delivered (kDeliveryTimeout at most). On a
// target that keeps up, the delivery is in before the sleep ends and the wait costs nothing; on
// one that does not, the rate follows what it takes, and at a stop no queue of actions remains
// to reach it: at most the one under way. While a toggle is pending the pass makes no action
// and waits for the toggle instead. Returns false once `stop` is set.
bool run_click_cycle(const WorkerInputs& in, platform::MouseController& mouse,
                     platform::KeyboardController& keyboard, Sleeper& sleeper);

// Runs cycles until stopped.
void run_click_loop(const WorkerInputs& in, platform::MouseController& mouse,
                    platform::KeyboardController& keyboard, Sleeper& sleeper);

}  // namespace clicking
