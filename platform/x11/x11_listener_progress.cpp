#include "platform/x11/x11_listener_progress.h"

#include <cstdint>
#include <thread>

namespace platform::x11 {

void ListenerProgress::started() {
    ++listeners_;
}

void ListenerProgress::stopped() {
    --listeners_;
}

void ListenerProgress::handled(Time time) {
    last_.store(static_cast<std::uint32_t>(time));
    any_.store(true);
}

void ListenerProgress::await_handled(Time time, std::chrono::milliseconds timeout,
                                     const std::atomic<bool>& stop) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const auto caught_up = [&] {
        // Server time is 32 bits of milliseconds and wraps: compare by difference.
        const auto behind =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(time) - last_.load());
        return any_.load() && behind <= 0;
    };
    // Key presses are rare beside clicks and the listener is normally quick: a short poll.
    while (listeners_.load() > 0 && !caught_up() && !stop.load() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

ListenerProgress& listener_progress() {
    static ListenerProgress progress;
    return progress;
}

}  // namespace platform::x11
