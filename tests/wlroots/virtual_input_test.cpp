// The wlroots backend when the compositor is not one: gone, silent, or talking nonsense. The
// state turns `unavailable` with its own cause, and every action returns at once.

#include "platform/wlroots/virtual_input.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::wlroots {
namespace {

using namespace std::chrono_literals;

enum class Peer { none, hangs_up, garbage, silent };

// A Unix socket that plays the compositor's part as badly as `peer` says.
class FakeCompositor {
public:
    explicit FakeCompositor(Peer peer) : peer_(peer) {
        char dir[] = "/tmp/velmora-wlr-XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/wayland-test";
        if (peer == Peer::none)
            return;
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ok_ = bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              listen(listener_, 4) == 0;
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeCompositor() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            close(listener_);
        for (const int fd : clients_)
            close(fd);
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }
    bool ok() const { return ok_; }

private:
    void serve() {
        for (;;) {
            const int fd = accept(listener_, nullptr, nullptr);
            if (fd < 0)
                return;
            if (peer_ == Peer::hangs_up) {
                close(fd);
                continue;
            }
            if (peer_ == Peer::garbage) {
                // A header that names object 1 with an opcode it does not have, then noise.
                std::vector<unsigned char> noise(4096);
                for (std::size_t i = 0; i < noise.size(); ++i)
                    noise[i] = static_cast<unsigned char>(i * 131 + 7);
                const std::uint32_t header[2] = {1, (12U << 16) | 77U};
                send(fd, header, sizeof header, MSG_NOSIGNAL);
                send(fd, noise.data(), noise.size(), MSG_NOSIGNAL);
            }
            std::lock_guard lock(mutex_);
            clients_.push_back(fd);  // kept open, and never answered
        }
    }

    Peer peer_;
    std::string dir_;
    std::string path_;
    int listener_ = -1;
    bool ok_ = true;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> clients_;
};

struct Case {
    Peer peer;
    const char* name;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class BrokenCompositorTest : public ::testing::TestWithParam<Case> {};

TEST_P(BrokenCompositorTest, InputBecomesUnavailableWithItsOwnCauseAndNothingBlocks) {
    FakeCompositor compositor(GetParam().peer);
    ASSERT_TRUE(compositor.ok());
    EXPECT_FALSE(offers_virtual_input(compositor.path()));

    VirtualInput session(VirtualInputOptions{
        .display = compositor.path(), .settle = 50ms, .timeout = 300ms, .queue = 2});
    std::mutex mutex;
    std::vector<std::pair<InputState, InputCause>> seen;
    session.set_state_handler([&](InputState state, InputCause cause) {
        std::lock_guard lock(mutex);
        seen.emplace_back(state, cause);
    });
    session.open();
    // The state turns before the handler hears of it, on the session's thread: wait for the
    // handler, which is what the program's face follows.
    const auto heard_unavailable = [&] {
        std::lock_guard lock(mutex);
        return !seen.empty() && seen.back().first == InputState::unavailable;
    };
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!heard_unavailable() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(session.state(), InputState::unavailable);
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(),
                  std::make_pair(InputState::unavailable, InputCause::compositor_lost));
    }

    // Dropped, never queued, and never waited for.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
        session.click(MouseButton::left);
        session.press(U'e');
        session.release(U'e');
    }
    const std::atomic<bool> stop{false};
    EXPECT_TRUE(session.await_delivery(1s, stop));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);

    // Asked again, it tries again, and fails the same way.
    session.open();
    while (session.state() != InputState::unavailable &&
           std::chrono::steady_clock::now() < deadline + 5s)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(session.state(), InputState::unavailable);
    session.close();
}

INSTANTIATE_TEST_SUITE_P(
    Peers, BrokenCompositorTest,
    ::testing::Values(Case{Peer::none, "NoSocket"}, Case{Peer::hangs_up, "HangsUp"},
                      Case{Peer::garbage, "Garbage"}, Case{Peer::silent, "Silent"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform::wlroots
