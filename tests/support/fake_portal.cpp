#include "support/fake_portal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace test_support {
namespace {

// Starts `argv` with its standard output on a pipe; returns the pid and the pipe's read end.
std::pair<int, int> spawn_piped(const std::vector<std::string>& args,
                                const std::vector<std::string>& extra_env = {}) {
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e)
        env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (r != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    return {pid, pipe_fds[0]};
}

// The first line the process writes, within ten seconds.
std::string read_line(int fd) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    throw std::runtime_error("no line from a started process (got \"" + line + "\")");
}

void end_process(int& pid, int signal_number) {
    if (pid <= 0)
        return;
    kill(pid, signal_number);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

}  // namespace

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

FakePortalBus::FakePortalBus() {
    char folder[] = "/tmp/velmora-bus-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    folder_ = folder;
    const std::string config = folder_ + "/bus.conf";
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)"
        << folder_ << R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    auto [pid, fd] = spawn_piped(
        {"/usr/bin/dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"});
    daemon_pid_ = pid;
    address_ = read_line(fd);
    close(fd);
    if (sd_bus_new(&client_) < 0 || sd_bus_set_address(client_, address_.c_str()) < 0 ||
        sd_bus_set_bus_client(client_, 1) < 0 || sd_bus_start(client_) < 0)
        throw std::runtime_error("cannot connect to the private bus");
}

FakePortalBus::~FakePortalBus() {
    sd_bus_flush_close_unref(client_);
    end_process(portal_pid_, SIGKILL);
    end_process(daemon_pid_, SIGTERM);
    const std::string config = folder_ + "/bus.conf";
    unlink(config.c_str());
    rmdir(folder_.c_str());
}

void FakePortalBus::start_portal(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/python3", VELMORA_FAKE_PORTAL};
    argv.insert(argv.end(), args.begin(), args.end());
    auto [pid, fd] = spawn_piped(argv, {"DBUS_SESSION_BUS_ADDRESS=" + address_});
    portal_pid_ = pid;
    const std::string line = read_line(fd);
    close(fd);
    if (line != "ready")
        throw std::runtime_error("the fake portal said \"" + line + "\"");
}

void FakePortalBus::kill_portal() {
    end_process(portal_pid_, SIGKILL);
}

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kControl = "io.velmora.FakePortal";

void check(int r, const sd_bus_error& error, const char* what) {
    if (r < 0)
        throw std::runtime_error(std::string(what) + ": " +
                                 (error.message != nullptr ? error.message : "failed"));
}

}  // namespace

std::vector<std::string> FakePortalBus::read_list(const char* method) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(client_, kPortal, "/control", kControl, method, &error, &reply, "");
    check(r, error, method);
    std::vector<std::string> list;
    char** strv = nullptr;
    r = sd_bus_message_read_strv(reply, &strv);
    for (char** s = strv; s != nullptr && *s != nullptr; ++s) {
        list.emplace_back(*s);
        free(*s);
    }
    free(strv);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return list;
}

void FakePortalBus::control(const char* method, const char* types, ...) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    va_list args;
    va_start(args, types);
    const int r = sd_bus_call_methodv(client_, kPortal, "/control", kControl, method, &error,
                                      nullptr, types, args);
    va_end(args);
    check(r, error, method);
    sd_bus_error_free(&error);
}

std::vector<std::string> FakePortalBus::calls() {
    return read_list("Calls");
}

std::vector<std::string> FakePortalBus::session_apps() {
    return read_list("SessionApps");
}

void FakePortalBus::set_register_error(const std::string& message) {
    control("SetRegisterError", "s", message.c_str());
}

void FakePortalBus::forget_grants() {
    control("ForgetGrants", "");
}

void FakePortalBus::set_remember(bool remember) {
    control("SetRemember", "b", remember ? 1 : 0);
}

void FakePortalBus::set_issued_token(const std::string& token) {
    control("SetIssuedToken", "s", token.c_str());
}

std::uint32_t FakePortalBus::max_in_flight() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(client_, kPortal, "/control", kControl, "MaxInFlight", &error,
                               &reply, "");
    check(r, error, "MaxInFlight");
    std::uint32_t value = 0;
    sd_bus_message_read(reply, "u", &value);
    sd_bus_message_unref(reply);
    return value;
}

void FakePortalBus::set_start_response(int code) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    check(sd_bus_call_method(client_, kPortal, "/control", kControl, "SetStartResponse", &error,
                             nullptr, "i", code),
          error, "SetStartResponse");
}

void FakePortalBus::set_reply_delay(std::uint32_t milliseconds) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    check(sd_bus_call_method(client_, kPortal, "/control", kControl, "SetReplyDelay", &error,
                             nullptr, "u", milliseconds),
          error, "SetReplyDelay");
}

void FakePortalBus::close_sessions(const char* kind) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    check(sd_bus_call_method(client_, kPortal, "/control", kControl, "CloseSessions", &error,
                             nullptr, "s", kind),
          error, "CloseSessions");
}

void FakePortalBus::shortcut(const std::string& id, bool pressed, const char* session_kind) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    check(sd_bus_call_method(client_, kPortal, "/control", kControl, "Shortcut", &error, nullptr,
                             "sbs", id.c_str(), pressed ? 1 : 0, session_kind),
          error, "Shortcut");
}

}  // namespace test_support
