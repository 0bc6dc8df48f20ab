#include "clicking/click_worker.h"

#include <optional>
#include <utility>

#include "clicking/delay_text.h"
#include "platform/sleep.h"
#include "platform/utf8.h"

namespace clicking {
namespace {

// The controller that makes the mode's actions, and the other one.
std::pair<platform::Delivery&, platform::Delivery&> actors(Mode mode,
                                                           platform::MouseController& mouse,
                                                           platform::KeyboardController& keyboard) {
    if (mode == Mode::keyboard)
        return {keyboard, mouse};
    return {mouse, keyboard};
}

void perform_action(Mode mode, const GuardedText& key_text, platform::MouseController& mouse,
                    platform::KeyboardController& keyboard) {
    switch (mode) {
        case Mode::mouse_left:
            mouse.click(platform::MouseButton::left);
            return;
        case Mode::mouse_right:
            mouse.click(platform::MouseButton::right);
            return;
        case Mode::keyboard:
            break;
    }
    // Only the keyboard mode reads the key text.
    const std::optional<char32_t> character = platform::first_code_point(key_text.get());
    if (!character)
        return;
    keyboard.press(*character);
    keyboard.release(*character);
}

}  // namespace

std::string_view mode_name(Mode mode) {
    switch (mode) {
        case Mode::mouse_left:
            return "Mouse L";
        case Mode::mouse_right:
            return "Mouse R";
        case Mode::keyboard:
            break;
    }
    return "Keyboard";
}

Mode mode_from_name(std::string_view name) {
    if (name == "Mouse L")
        return Mode::mouse_left;
    if (name == "Mouse R")
        return Mode::mouse_right;
    return Mode::keyboard;
}

void GuardedText::set(std::string text) {
    // The old text is destroyed after the lock is released.
    std::lock_guard lock(mutex_);
    std::swap(text_, text);
}

std::string GuardedText::get() const {
    std::lock_guard lock(mutex_);
    return text_;
}

bool PreciseSleeper::sleep(double seconds, const std::atomic<bool>& stop) {
    return platform::precise_sleep(seconds, stop);
}

void RunSignal::notify() {
    // Taking the lock orders this call after the waiter's check of its condition: either the
    // waiter saw the new value, or it is already blocked and is woken here.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

void RunSignal::wait(const std::atomic<bool>& running, const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [&] { return running.load() || stop.load(); });
    --waiting_;
}

void RunSignal::wait_for_toggles(const std::atomic<int>& toggles_pending,
                                 const std::atomic<bool>& stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [&] { return toggles_pending.load() <= 0 || stop.load(); });
    --waiting_;
}

int RunSignal::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

bool run_click_cycle(const WorkerInputs& in, platform::MouseController& mouse,
                     platform::KeyboardController& keyboard, Sleeper& sleeper) {
    if (in.stop)
        return false;
    if (!in.running) {
        in.run_signal.wait(in.running, in.stop);
        return !in.stop;
    }

    const double seconds = sleep_seconds_for(in.delay_text.get());
    const Mode mode = in.mode.load();
    {
        std::unique_lock lock(in.action_mutex);
        if (in.stop)
            return false;
        if (in.toggles_pending > 0) {
            // Waited out without the lock, which the UI thread may need meanwhile; the next
            // pass sees `running` as the toggle leaves it.
            lock.unlock();
            in.run_signal.wait_for_toggles(in.toggles_pending, in.stop);
            return !in.stop;
        }
        try {
            perform_action(mode, in.key_text, mouse, keyboard);
        } catch (...) {
            // A backend that fails one action must not end the worker; the next cycle retries.
        }
    }
    if (!sleeper.sleep(seconds, in.stop))
        return false;
    try {
        const auto [actor, idle] = actors(mode, mouse, keyboard);
        actor.await_delivery(kDeliveryTimeout, in.stop);
        // The idle one only reads what its connection got, so that nothing piles up there.
        idle.await_delivery(std::chrono::milliseconds(0), in.stop);
    } catch (...) {
        // As above: a failed wait is a wait that told nothing.
    }
    return !in.stop;
}

void run_click_loop(const WorkerInputs& in, platform::MouseController& mouse,
                    platform::KeyboardController& keyboard, Sleeper& sleeper) {
    while (run_click_cycle(in, mouse, keyboard, sleeper)) {
    }
}

}  // namespace clicking
