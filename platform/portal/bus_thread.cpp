#include "platform/portal/bus_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace platform::portal {
namespace {

std::uint64_t now_usec() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec) / 1'000u;
}

}  // namespace

BusThread::BusThread(std::string address) : address_(std::move(address)) {
    wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { loop(); });
}

BusThread::~BusThread() {
    stop();
    if (wake_fd_ >= 0)
        close(wake_fd_);
}

void BusThread::post(Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        tasks_.push_back(std::move(task));
    }
    wake();
}

void BusThread::post_after(std::chrono::milliseconds delay, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        timers_.push_back({std::chrono::steady_clock::now() + delay, std::move(task)});
    }
    wake();
}

void BusThread::set_disconnect_handler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    on_disconnect_ = std::move(handler);
}

void BusThread::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
}

void BusThread::wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(wake_fd_, &one, sizeof one);
}

void BusThread::connect() {
    sd_bus* bus = nullptr;
    int r = 0;
    if (address_.empty()) {
        r = sd_bus_open_user(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0)
            r = sd_bus_set_address(bus, address_.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0)
            r = sd_bus_start(bus);
    }
    if (r < 0) {
        sd_bus_unref(bus);
        return;
    }
    bus_ = bus;
}

void BusThread::drop_connection() {
    // Releasing the connection destroys every slot on it: the pending calls' and the matches'
    // destroy callbacks free what they held.
    sd_bus_flush_close_unref(bus_);
    bus_ = nullptr;
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = on_disconnect_;
    }
    if (handler)
        handler();
}

void BusThread::loop() {
    for (;;) {
        std::deque<Task> tasks;
        std::vector<Task> due;
        bool stopping = false;
        auto next_timer = std::chrono::steady_clock::time_point::max();
        {
            std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
            stopping = stopping_;
            const auto now = std::chrono::steady_clock::now();
            for (auto it = timers_.begin(); it != timers_.end();) {
                if (it->due <= now && !stopping) {
                    due.push_back(std::move(it->task));
                    it = timers_.erase(it);
                } else {
                    next_timer = std::min(next_timer, it->due);
                    ++it;
                }
            }
        }
        for (auto& task : tasks) {
            if (bus_ == nullptr)
                connect();
            task(bus_);
        }
        for (auto& task : due) {
            if (bus_ == nullptr)
                connect();
            task(bus_);
        }
        if (stopping) {
            std::lock_guard lock(mutex_);
            if (tasks_.empty())
                break;
            continue;
        }
        if (bus_ != nullptr) {
            int r = 0;
            while ((r = sd_bus_process(bus_, nullptr)) > 0) {
            }
            if (r < 0) {
                drop_connection();
                continue;
            }
        }

        pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {-1, 0, 0}};
        int timeout_ms = -1;
        if (next_timer != std::chrono::steady_clock::time_point::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                next_timer - std::chrono::steady_clock::now());
            timeout_ms = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        if (bus_ != nullptr) {
            fds[1].fd = sd_bus_get_fd(bus_);
            const int events = sd_bus_get_events(bus_);
            fds[1].events = static_cast<short>(events < 0 ? POLLIN : events);
            std::uint64_t until = 0;
            if (sd_bus_get_timeout(bus_, &until) >= 0 && until != UINT64_MAX) {
                const std::uint64_t now = now_usec();
                const auto bus_ms = static_cast<int>(until > now ? (until - now + 999) / 1000 : 0);
                timeout_ms = timeout_ms < 0 ? bus_ms : std::min(timeout_ms, bus_ms);
            }
        }
        poll(fds, bus_ != nullptr ? 2 : 1, timeout_ms);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto read_bytes = read(wake_fd_, &count, sizeof count);
    }
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
}

}  // namespace platform::portal
