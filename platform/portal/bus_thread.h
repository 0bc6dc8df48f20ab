#pragma once
// One D-Bus connection and the one thread that uses it. sd-bus connections are not thread-safe,
// and a portal session belongs to the connection that created it: every call of a session has
// to go out on the connection that opened it. So each portal client owns one BusThread, and
// every other thread reaches the bus only by posting a task to it.

#include <systemd/sd-bus.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::portal {

class BusThread {
public:
    // The bus, or null when no connection could be made; the task runs either way, so that it
    // can report the failure.
    using Task = std::function<void(sd_bus* bus)>;

    // `address`: a D-Bus address such as "unix:path=/run/user/1000/bus"; empty for the user's
    // session bus (DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus). Nothing connects
    // before the first task.
    explicit BusThread(std::string address);
    // Runs the tasks already posted, flushes what they sent and joins the thread.
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    // Runs `task` on the bus thread, after the tasks posted before it. A connection that was
    // lost is made anew before the task runs. Ignored once stop() has begun.
    void post(Task task);
    // Runs `task` on the bus thread once `delay` has passed (if the thread still runs then).
    void post_after(std::chrono::milliseconds delay, Task task);
    // Runs on the bus thread when the connection is lost (the bus daemon went away); the next
    // task connects anew.
    void set_disconnect_handler(std::function<void()> handler);
    // Same as the destructor, callable earlier: runs what was posted, flushes, joins.
    void stop();

private:
    struct Timer {
        std::chrono::steady_clock::time_point due;
        Task task;
    };
    void loop();
    void connect();
    void drop_connection();
    void wake();

    const std::string address_;
    int wake_fd_ = -1;
    sd_bus* bus_ = nullptr;  // the bus thread's alone
    std::mutex mutex_;
    std::deque<Task> tasks_;
    std::vector<Timer> timers_;
    std::function<void()> on_disconnect_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace platform::portal
