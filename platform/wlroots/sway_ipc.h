#pragma once
// Sway's IPC (i3's framing: "i3-ipc", the payload's length and the message type as native
// 32-bit integers, then the JSON payload), reduced to what the hotkey needs. Pure, so that the
// unit tests feed it what a socket may deliver.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::wlroots {

inline constexpr std::uint32_t kIpcRunCommand = 0;
inline constexpr std::uint32_t kIpcSubscribe = 2;
inline constexpr std::uint32_t kIpcEventWorkspace = 0x80000000;
inline constexpr std::uint32_t kIpcEventBinding = 0x80000005;

struct IpcMessage {
    std::uint32_t type = 0;
    std::string payload;
};

std::string ipc_message(std::uint32_t type, std::string_view payload);

// Cuts a byte stream into messages, however the reads split it.
class IpcReader {
public:
    // Far beyond anything sway sends the hotkey; a longer length means a stream out of step.
    static constexpr std::uint32_t kMaxPayload = 1U << 24;

    void feed(std::string_view bytes);
    // The next whole message, if one is in; nothing once the stream is broken.
    std::optional<IpcMessage> next();
    // A message without the magic, or one too long: nothing after it can be trusted.
    bool broken() const { return broken_; }

private:
    std::string buffer_;
    bool broken_ = false;
};

// The value of the first string member `key` in `json`, escapes undone; nothing if there is no
// such member or its value is not a string.
std::optional<std::string> json_string(std::string_view json, std::string_view key);

// Whether a RUN_COMMAND reply says that every command in it succeeded.
bool command_succeeded(std::string_view reply);

// A keysym name that can stand in a sway command as it is: letters, digits and '_' only.
bool valid_key_name(std::string_view name);

// The commands that bind `key_name` to "nop `token`" and take the binding back again. Held keys
// toggle once (--no-repeat), and the binding holds while a program that inhibits the desktop's
// shortcuts (a virtual machine's window) has the focus (--inhibited): the hotkey is for
// stopping a runaway clicker.
std::string bind_command(std::string_view key_name, std::string_view token);
std::string unbind_command(std::string_view key_name);

}  // namespace platform::wlroots
