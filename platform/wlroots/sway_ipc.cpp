#include "platform/wlroots/sway_ipc.h"

#include <array>
#include <cstring>

namespace platform::wlroots {
namespace {

constexpr std::string_view kMagic = "i3-ipc";
constexpr std::size_t kHeader = kMagic.size() + 8;
constexpr std::string_view kFlags = "--no-repeat --inhibited";

std::string_view skip_space(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    return text;
}

// Reads a JSON string at the start of `text` (its opening quote first); nothing if malformed.
// \uXXXX escapes are kept as they stand: the hotkey compares only plain text.
std::optional<std::string> read_string(std::string_view text) {
    if (text.empty() || text.front() != '"')
        return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            return value;
        if (c != '\\') {
            value += c;
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        switch (text[i]) {
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'u':
                value += "\\u";
                break;
            default:
                value += text[i];  // \" \\ \/ and the rest as the character itself
        }
    }
    return std::nullopt;
}

}  // namespace

std::string ipc_message(std::uint32_t type, std::string_view payload) {
    std::string message(kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::array<char, 8> numbers{};
    std::memcpy(numbers.data(), &length, 4);
    std::memcpy(numbers.data() + 4, &type, 4);
    message.append(numbers.data(), numbers.size());
    message.append(payload);
    return message;
}

void IpcReader::feed(std::string_view bytes) {
    if (!broken_)
        buffer_.append(bytes);
}

std::optional<IpcMessage> IpcReader::next() {
    if (broken_ || buffer_.size() < kHeader)
        return std::nullopt;
    if (std::string_view(buffer_).substr(0, kMagic.size()) != kMagic) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    std::uint32_t length = 0;
    IpcMessage message;
    std::memcpy(&length, buffer_.data() + kMagic.size(), 4);
    std::memcpy(&message.type, buffer_.data() + kMagic.size() + 4, 4);
    if (length > kMaxPayload) {
        broken_ = true;
        buffer_.clear();
        return std::nullopt;
    }
    if (buffer_.size() < kHeader + length)
        return std::nullopt;
    message.payload = buffer_.substr(kHeader, length);
    buffer_.erase(0, kHeader + length);
    return message;
}

std::optional<std::string> json_string(std::string_view json, std::string_view key) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) about "\"" + std::string.
    std::string quoted(1, '"');
    quoted.append(key);
    quoted.push_back('"');
    for (std::size_t at = json.find(quoted); at != std::string_view::npos;
         at = json.find(quoted, at + 1)) {
        std::string_view rest = skip_space(json.substr(at + quoted.size()));
        // A key, not a value that happens to read the same: a colon follows it.
        if (rest.empty() || rest.front() != ':')
            continue;
        return read_string(skip_space(rest.substr(1)));
    }
    return std::nullopt;
}

bool command_succeeded(std::string_view reply) {
    bool any = false;
    for (std::size_t at = reply.find("\"success\""); at != std::string_view::npos;
         at = reply.find("\"success\"", at + 1)) {
        std::string_view rest = skip_space(reply.substr(at + 9));
        if (rest.empty() || rest.front() != ':')
            continue;
        rest = skip_space(rest.substr(1));
        if (rest.substr(0, 4) != "true")
            return false;
        any = true;
    }
    return any;
}

bool valid_key_name(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

std::string bind_command(std::string_view key_name, std::string_view token) {
    return "bindsym " + std::string(kFlags) + " " + std::string(key_name) + " nop " +
           std::string(token);
}

std::string unbind_command(std::string_view key_name) {
    return "unbindsym " + std::string(kFlags) + " " + std::string(key_name);
}

}  // namespace platform::wlroots
