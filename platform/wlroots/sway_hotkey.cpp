#include "platform/wlroots/sway_hotkey.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/portal/global_shortcuts.h"
#include "platform/wlroots/sway_ipc.h"

namespace platform::wlroots {
namespace {

using Clock = std::chrono::steady_clock;

int connect_socket(const std::string& path) {
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The record: sway's socket, then the key bound through it, one a line. A binding made
// through another socket died with that sway.
std::optional<std::string> recorded_key(const std::string& record, const std::string& socket) {
    std::ifstream in(record);
    std::string recorded_socket;
    std::string key;
    if (!std::getline(in, recorded_socket) || !std::getline(in, key) || recorded_socket != socket ||
        !valid_key_name(key))
        return std::nullopt;
    return key;
}

void write_record(const std::string& record, const std::string& socket, const std::string& key) {
    if (record.empty())
        return;
    const std::string temporary = record + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << socket << '\n' << key << '\n';
        if (!out)
            return;
    }
    std::rename(temporary.c_str(), record.c_str());
}

// One connection to sway: commands go out in order and their replies come back in the same
// order, mixed with the events subscribed to.
class Ipc {
public:
    explicit Ipc(int fd) : fd_(fd) {}
    ~Ipc() { close(fd_); }
    Ipc(const Ipc&) = delete;
    Ipc& operator=(const Ipc&) = delete;

    int fd() const { return fd_; }
    bool send(std::uint32_t type, const std::string& payload) {
        return write_all(fd_, ipc_message(type, payload));
    }
    // Reads what is there; false once the connection is gone or out of step.
    bool read_some() {
        std::array<char, 4096> buffer{};
        const ssize_t n = recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0)
            return false;
        reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        return !reader_.broken();
    }
    std::optional<IpcMessage> next() { return reader_.next(); }

private:
    int fd_;
    IpcReader reader_;
};

}  // namespace

std::string default_record_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
    if (runtime == nullptr || *runtime == '\0')
        return {};
    return std::string(runtime) + "/velmora-clicks-sway-hotkey";
}

SwayHotkey::SwayHotkey(SwayHotkeyOptions options, std::unique_ptr<GlobalHotkey> also)
    : options_(std::move(options)),
      also_(std::move(also)),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SwayHotkey::~SwayHotkey() {
    stop();
    if (wake_fd_ >= 0)
        close(wake_fd_);
}

void SwayHotkey::start(const Key& key, Handler toggle) {
    toggle_ = std::move(toggle);
    if (also_)
        also_->start(key, toggle_);
    std::lock_guard lock(mutex_);
    if (started_ || stopping_)
        return;
    started_ = true;
    thread_ = std::thread([this, key] { run(key); });
}

void SwayHotkey::rebind(const Key& key) {
    {
        std::lock_guard lock(mutex_);
        next_key_ = key;
    }
    wake();
}

bool SwayHotkey::bound() const {
    return bound_;
}

void SwayHotkey::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    if (also_)
        also_->stop();
}

void SwayHotkey::wake() const {
    const std::uint64_t one = 1;
    if (wake_fd_ >= 0) {
        // A counter already set wakes the thread as well: a failed write changes nothing.
        [[maybe_unused]] const ssize_t n = write(wake_fd_, &one, sizeof one);
    }
}

void SwayHotkey::run(Key key) {
    const int fd = connect_socket(options_.socket);
    if (fd < 0)
        return;  // no sway to bind with; the key listener keeps the hotkey
    Ipc ipc(fd);
    // What each reply answers, oldest first.
    enum class Asked { subscribe, unbind, bind };
    std::deque<std::pair<Asked, std::string>> asked;
    std::string bound_name;   // the key sway has bound for us, as far as its replies told
    std::string wanted_name;  // the key to have bound
    const auto command = [&](Asked what, const std::string& name, const std::string& text) {
        asked.emplace_back(what, name);
        return ipc.send(kIpcRunCommand, text);
    };
    const auto bind = [&](const Key& to) {
        const std::string name = portal::shortcut_trigger(to);
        wanted_name = valid_key_name(name) ? name : std::string();
        bool ok = true;
        if (!bound_name.empty() && bound_name != wanted_name) {
            bound_ = false;
            ok = command(Asked::unbind, bound_name, unbind_command(bound_name));
            bound_name.clear();
        }
        if (ok && !wanted_name.empty())
            ok = command(Asked::bind, wanted_name, bind_command(wanted_name, options_.token));
        return ok;
    };

    bool ok = ipc.send(kIpcSubscribe, R"(["binding","workspace"])");
    asked.emplace_back(Asked::subscribe, std::string());
    // A run that crashed left its key bound to a nop: without this, that key would type
    // nothing anywhere until sway reloads.
    if (const auto stale = recorded_key(options_.record, options_.socket); stale && ok)
        ok = command(Asked::unbind, *stale, unbind_command(*stale));
    ok = ok && bind(key);

    bool stopping = false;
    while (ok && !stopping) {
        pollfd fds[2] = {{ipc.fd(), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(wake_fd_, &count, sizeof count);
            std::optional<Key> next;
            {
                std::lock_guard lock(mutex_);
                stopping = stopping_;
                next = std::exchange(next_key_, std::nullopt);
            }
            if (next && !stopping)
                ok = bind(*next);
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            ok = ok && ipc.read_some();
        while (const auto message = ipc.next()) {
            if (message->type == kIpcEventBinding) {
                if (json_string(message->payload, "command") == "nop " + options_.token &&
                    toggle_ && !stopping)
                    toggle_();
            } else if (message->type == kIpcEventWorkspace) {
                // A reload drops every binding made through the IPC.
                if (json_string(message->payload, "change") == "reload" && !wanted_name.empty()) {
                    bound_ = false;
                    bound_name.clear();
                    ok = command(Asked::bind, wanted_name,
                                 bind_command(wanted_name, options_.token));
                }
            } else if ((message->type & 0x80000000U) == 0 && !asked.empty()) {
                const auto [what, name] = asked.front();
                asked.pop_front();
                const bool success = command_succeeded(message->payload);
                if (what == Asked::bind && success && name == wanted_name) {
                    bound_name = name;
                    bound_ = true;
                    write_record(options_.record, options_.socket, name);
                }
            }
        }
    }
    bound_ = false;
    if (bound_name.empty())
        return;
    // Taken back at exit, and the reply waited for (briefly): the program may end right after.
    if (!ipc.send(kIpcRunCommand, unbind_command(bound_name)))
        return;
    asked.emplace_back(Asked::unbind, bound_name);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (!asked.empty() && Clock::now() < deadline) {
        pollfd fd{ipc.fd(), POLLIN, 0};
        if (poll(&fd, 1, 100) < 0 && errno != EINTR)
            break;
        if (!ipc.read_some())
            break;
        while (const auto message = ipc.next()) {
            if ((message->type & 0x80000000U) == 0 && !asked.empty())
                asked.pop_front();
        }
    }
    if (asked.empty() && !options_.record.empty())
        std::remove(options_.record.c_str());
}

}  // namespace platform::wlroots
