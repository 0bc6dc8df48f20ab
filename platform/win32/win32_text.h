#pragma once
// Text helpers of the Windows backend. Windows speaks UTF-16 (wchar_t is 16 bits with
// mingw-w64 and MSVC); the rest of the program speaks UTF-8 and char32_t.
// Pure functions, so the tests check them without touching the system.

#include <string>
#include <string_view>

namespace platform::win32 {

// Malformed UTF-8 (stray continuation bytes, overlong forms, surrogates, values past U+10FFFF,
// truncated sequences) becomes U+FFFD, one per bad sequence; the conversion never fails.
std::wstring utf8_to_utf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::wstring_view text);

// Appends the UTF-16 units of one code point; returns false, appending nothing, for a value
// that is no Unicode scalar (a surrogate or past U+10FFFF).
bool append_utf16(char32_t code_point, std::wstring& out);

// True when the executable at `path` (as QueryFullProcessImageNameW gives it, '\' or '/'
// separated) is this program: its base name, with an ".exe" suffix removed, equals
// kProgramName, ignoring ASCII case.
bool is_program_image(std::wstring_view path);

}  // namespace platform::win32
