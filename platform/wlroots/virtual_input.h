#pragma once
// Clicks and key presses on wlroots compositors (Sway and its kin) through their own protocols,
// zwlr_virtual_pointer_manager_v1 and zwp_virtual_keyboard_manager_v1, which they offer every
// client. One connection, one virtual pointer and one virtual keyboard serve the whole run, all
// owned by a thread of this session's own: the compositor loses the first events of a device
// that is new to a seat, and an X11 program decodes the keys it was sent with whatever keymap
// came last, so neither may be made anew per action.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/input.h"

namespace platform::wlroots {

struct VirtualInputOptions {
    std::string display;  // the Wayland display's name or path; empty: WAYLAND_DISPLAY
    // New devices get events only once the seat's clients have taken them in: this long after
    // they were made the session counts as ready.
    std::chrono::milliseconds settle{500};
    // A compositor that takes nothing written to it, or answers no round trip, for this long
    // counts as gone.
    std::chrono::milliseconds timeout{2000};
    // Actions handed over and not yet written, at most; the caller waits for room beyond that.
    int queue = 2;
};

// Whether the compositor (`display` as above) offers both protocols: wlroots compositors do,
// KWin and Mutter offer neither.
bool offers_virtual_input(const std::string& display = {});

class VirtualInput final : public InputSession {
public:
    explicit VirtualInput(VirtualInputOptions options = {});
    ~VirtualInput() override;
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    InputState state() const override;
    void set_state_handler(Handler handler) override;
    void open() override;
    void close() override;

    // The actions behind the controllers, callable from any thread. Each hands its action to
    // the session's thread and returns: it waits only while the session is connecting and
    // while the queue is full, and does nothing unless the session is ready. A release without
    // its press does nothing either.
    void click(MouseButton button);
    void press(char32_t character);
    void release(char32_t character);
    // True once the compositor has answered a round trip sent after every action handed over
    // so far: it has handled them (which says nothing of how fast the target reads its own).
    bool await_delivery(std::chrono::milliseconds timeout, const std::atomic<bool>& stop);

    struct Connection;  // the session thread's alone

private:
    enum class Kind { left, right, press, release };
    struct Action {
        Kind kind;
        char32_t character;
    };

    void hand_over(Action action);
    void run();
    void wake() const;
    void set_state(InputState state, InputCause cause = InputCause::none);

    const VirtualInputOptions options_;
    int wake_fd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    InputState state_ = InputState::connecting;
    InputCause cause_ = InputCause::none;
    bool opened_ = false;
    bool connect_ = false;  // open() asked for a connection that the thread has not begun
    bool closed_ = false;
    std::deque<Action> outbox_;
    std::optional<char32_t> held_;   // pressed and not released, as handed over
    std::uint64_t handed_ = 0;       // actions handed over, ever
    std::uint64_t confirmed_ = 0;    // of those, the ones a round trip has answered for
    std::uint64_t written_off_ = 0;  // await_delivery gave up waiting for these
    Handler handler_;

    std::thread thread_;
};

std::unique_ptr<MouseController> make_mouse(std::shared_ptr<VirtualInput> session);
std::unique_ptr<KeyboardController> make_keyboard(std::shared_ptr<VirtualInput> session);

}  // namespace platform::wlroots
