// Sway's IPC for the window shell: its scratchpad in place of a taskbar, and the moves it
// ignores when an X11 program asks for them itself.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/shell.h"
#include "platform/wlroots/sway_ipc.h"

namespace platform {
namespace {

std::string sway_socket() {
    const char* path = std::getenv("SWAYSOCK");  // NOLINT(concurrency-mt-unsafe)
    return path != nullptr ? path : "";
}

// Runs `command` and waits (briefly) for sway's answer.
bool run_sway_command(const std::string& command) {
    const std::string path = sway_socket();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    const std::string message = wlroots::ipc_message(wlroots::kIpcRunCommand, command);
    ok = ok && send(fd, message.data(), message.size(), MSG_NOSIGNAL) ==
                   static_cast<ssize_t>(message.size());
    wlroots::IpcReader reader;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool succeeded = false;
    while (ok && std::chrono::steady_clock::now() < deadline) {
        pollfd watch{fd, POLLIN, 0};
        if (poll(&watch, 1, 100) <= 0)
            continue;
        std::array<char, 4096> buffer{};
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        if (const auto reply = reader.next()) {
            succeeded = wlroots::command_succeeded(reply->payload);
            break;
        }
    }
    close(fd);
    return succeeded;
}

}  // namespace

bool desktop_has_scratchpad() {
    return wayland_session() && !sway_socket().empty();
}

bool hide_in_scratchpad() {
    return desktop_has_scratchpad() &&
           run_sway_command("[pid=" + std::to_string(getpid()) + "] move scratchpad");
}

bool place_window_through_desktop(int x, int y) {
    return desktop_has_scratchpad() &&
           run_sway_command("[pid=" + std::to_string(getpid()) + "] move position " +
                            std::to_string(x) + " " + std::to_string(y));
}

bool desktop_runs_drags() {
    // Asked at every motion of a drag; the session does not change while the program runs.
    static const bool sway = desktop_has_scratchpad();
    return sway;
}

}  // namespace platform
