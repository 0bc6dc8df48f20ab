#include "platform/portal/restore_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform::portal {
namespace {

constexpr std::size_t kMaxToken = 512;

struct Place {
    std::string folder;
    std::string name;
};

Place split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

bool owned_by_me(int fd, mode_t type) {
    struct stat st {};
    return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == geteuid();
}

// The token's own folder, opened without following a link in its last step: the folders above
// it are the user's own setup and may well be links (a home on another disk).
int open_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (!owned_by_me(fd, S_IFDIR)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes `folder` and the missing ones above it, each 0700 (the XDG rule for the state folder).
bool make_folders(const std::string& folder) {
    if (folder.empty())
        return false;
    for (std::size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string step = folder.substr(0, at);
        if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

// getenv is safe here: it runs at start-up, while the backend is made, and nothing in the
// program changes its environment.
std::string default_token_file() {
    const char* state = std::getenv("XDG_STATE_HOME");  // NOLINT(concurrency-mt-unsafe)
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
        if (home == nullptr || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    return base + "/velmora-clicks/remote-desktop-token";
}

bool plausible_token(std::string_view token) {
    if (token.empty() || token.size() > kMaxToken)
        return false;
    for (const char c : token) {
        if (c <= ' ' || c > '~')
            return false;
    }
    return true;
}

std::optional<std::string> load_token(const std::string& path) {
    const Place place = split(path);
    const Fd folder(open_folder(place.folder));
    if (!folder.ok())
        return std::nullopt;
    // Non-blocking: a FIFO planted under the name must not hang the bus thread.
    const Fd file(openat(folder.get(), place.name.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.ok() || !owned_by_me(file.get(), S_IFREG))
        return std::nullopt;
    std::string text(kMaxToken + 2, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = read(file.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!plausible_token(text))
        return std::nullopt;
    return text;
}

bool save_token(const std::string& path, const std::string& token) {
    if (!plausible_token(token))
        return false;
    const Place place = split(path);
    if (!make_folders(place.folder))
        return false;
    const Fd folder(open_folder(place.folder));
    if (!folder.ok())
        return false;
    // A fresh name of our own, created here (O_EXCL never opens what is already there, a link
    // included) with its mode from the start, then renamed over the old file: a reader sees the
    // old token or the new one, never half of one.
    static std::atomic<unsigned> counter{0};
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary =
            "." + place.name + "." + std::to_string(getpid()) + "." + std::to_string(++counter);
        fd = openat(folder.get(), temporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const Fd file(fd);
    const bool written = write_all(file.get(), token) && fsync(file.get()) == 0;
    if (!written ||
        renameat(folder.get(), temporary.c_str(), folder.get(), place.name.c_str()) != 0) {
        unlinkat(folder.get(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

void forget_token(const std::string& path) {
    const Place place = split(path);
    const Fd folder(open_folder(place.folder));
    if (folder.ok())
        unlinkat(folder.get(), place.name.c_str(), 0);
}

}  // namespace platform::portal
