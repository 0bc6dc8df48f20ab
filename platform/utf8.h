#pragma once
// UTF-8 for key characters and texts that cross the platform layer.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends the UTF-8 form of `c`; a surrogate or a value past U+10FFFF appends nothing.
void append_utf8(char32_t c, std::string& out);
std::string to_utf8(char32_t c);

// The first well-formed code point of `utf8`. Malformed bytes are skipped rather than replaced,
// so a stray byte neither stops the caller nor turns into a replacement character.
std::optional<char32_t> first_code_point(std::string_view utf8);

}  // namespace platform
