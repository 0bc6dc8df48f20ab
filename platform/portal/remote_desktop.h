#pragma once
// Clicks and key presses on a Wayland desktop, through xdg-desktop-portal's RemoteDesktop
// interface. One portal session serves the whole run: GNOME asks the user once per session, and
// the compositor's virtual devices live as long as the session (ending one drops the focus of
// the focused window). Events go to the portal one at a time, each on the answer to the one
// before, and the number handed over and not answered yet is bounded: a client that runs far
// ahead of the compositor loses key events.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/portal/bus_thread.h"
#include "platform/portal/portal_call.h"

struct sd_bus;
struct sd_bus_slot;

namespace platform::portal {

struct RemoteDesktopOptions {
    std::string bus_address;  // empty: the user's session bus
    // Registered with the portal before the session is asked for (see AppRegistration); empty:
    // none.
    std::string app_id;
    // Where the portal's restore token is kept between runs (see restore_token.h); empty: the
    // session asks for none and keeps none, so the desktop asks the user at every start.
    std::string token_file;
    // Events handed over and not answered yet, at most; the caller waits for room beyond that.
    // Only one of them is at the portal at a time: xdg-desktop-portal passes calls that are in
    // flight together on to the desktop's backend out of order (with 4 in flight, Mutter got a
    // click's release before its press, which lost that click and could leave the button held;
    // KWin lost about 1 key press in 100), and it answers a call once it has passed it on, so
    // the next goes out on the answer to the one before. Two lets a whole click or key press go
    // out while the caller sleeps its delay, and leaves at most one behind it when it stops.
    int queue = 2;
    // The compositor makes its virtual devices on the first event of a session and loses an
    // event sent in the meantime: a harmless first event (a Shift tap), then this long a pause,
    // comes before the session counts as ready.
    std::chrono::milliseconds settle{400};
    // A Notify call not answered in this time counts as a dead portal.
    std::chrono::milliseconds call_timeout{2000};
};

class RemoteDesktop final : public InputSession {
public:
    explicit RemoteDesktop(RemoteDesktopOptions options = {});
    ~RemoteDesktop() override;
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    InputState state() const override;
    // Why the state is `unavailable`; `none` otherwise.
    InputCause cause() const;
    void set_state_handler(Handler handler) override;
    void open() override;
    void close() override;

    // The actions behind the controllers. Each hands its events over and returns: it waits only
    // while the session is connecting and while the queue is full, and does nothing unless the
    // session is ready; a release without its press does nothing either.
    void click(MouseButton button);
    void press(char32_t character);
    void release(char32_t character);

private:
    enum class Device { pointer, keyboard };
    struct Held {
        Device device;
        std::int32_t code;
        friend bool operator==(const Held&, const Held&) = default;
    };

    struct Event {
        Held what;
        bool pressed;
        unsigned generation;
    };

    bool send(Held what, bool pressed);
    bool current(unsigned generation) const;
    void set_state(unsigned generation, InputState state, InputCause cause = InputCause::none);
    // Bus thread.
    void begin(sd_bus* bus, unsigned generation);
    void create_session(sd_bus* bus, unsigned generation);
    void select_devices(sd_bus* bus, unsigned generation);
    void start(sd_bus* bus, unsigned generation);
    void pump(sd_bus* bus);
    void notify(sd_bus* bus, Held what, bool pressed, unsigned generation, bool counted);
    void warm_up(sd_bus* bus, unsigned generation, int step);
    void fail(sd_bus* bus, unsigned generation, InputCause cause);
    void keep_token(sd_bus_message* results);
    void end_session(sd_bus* bus);

    const RemoteDesktopOptions options_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    InputState state_ = InputState::connecting;
    InputCause cause_ = InputCause::none;
    bool opened_ = false;
    bool closed_ = false;
    // Counts the sessions asked for; answers that belong to an earlier one are ignored.
    unsigned generation_ = 0;
    // Events handed over by send() and not answered yet.
    int queued_ = 0;
    std::vector<Held> held_;  // pressed through send() and not released yet
    Handler handler_;

    // The bus thread's alone.
    std::deque<Event> outbox_;  // handed over, not sent yet
    std::vector<Held> down_;    // sent down and not sent up yet, oldest first
    std::uint64_t calls_sent_ = 0;
    std::uint64_t awaiting_ = 0;  // the number of the call at the portal; 0: none
    std::string session_path_;
    sd_bus_slot* closed_watch_ = nullptr;
    sd_bus_slot* owner_watch_ = nullptr;
    AppRegistration registration_;

    // Last: its thread uses the members above and is joined first.
    BusThread bus_;
};

std::unique_ptr<MouseController> make_mouse(std::shared_ptr<RemoteDesktop> session);
std::unique_ptr<KeyboardController> make_keyboard(std::shared_ptr<RemoteDesktop> session);

}  // namespace platform::portal
