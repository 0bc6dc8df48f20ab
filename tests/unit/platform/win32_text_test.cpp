/*
 * Checks the Windows text helpers: the two converters between UTF-8 and UTF-16, the append of a
 * single code point, and the test whether an image path names this program. The converters report
 * no error for bad input but put U+FFFD in its place, and the expected strings fix how many. The
 * append instead refuses a bad value and leaves the string as it was.
 */
#include "platform/win32/win32_text.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::win32 {
namespace {

struct Utf8Case {
    const char* label;
    std::string utf8;
    std::wstring utf16;
};

TEST(Utf8ToUtf16, ConvertsValidTextAndReplacesEachBadSequenceOnce) {
    // A lead byte takes its continuation bytes with it, so E0 80 AF is rejected as a whole and
    // gives one U+FFFD. C0 can never lead, so it counts alone and the AF after it is a stray: two.
    const Utf8Case cases[] = {
        {"empty", "", L""},
        {"ascii", "Auto Clicker", L"Auto Clicker"},
        {"two bytes", "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
        {"three bytes", "\xE2\x82\xAC", L"\u20AC"},
        {"four bytes become a surrogate pair", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
        {"embedded NUL is kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"stray continuation byte", "\x80", L"\uFFFD"},
        {"truncated at the end", "ab\xC3", L"ab\uFFFD"},
        {"truncated before ASCII",
         "a\xE2\x82"
         "b",
         L"a\uFFFDb"},
        {"overlong two-byte lead", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte form", "\xE0\x80\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"invalid lead byte",
         "\xFF"
         "x",
         L"\uFFFDx"},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.label;
    }
}

TEST(Utf16ToUtf8, RoundTripsValidTextAndReplacesLoneSurrogates) {
    for (const std::string text :
         {"", "Auto Clicker", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80 x"}) {
        EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    }
    // The literals are split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(utf16_to_utf8(L"a\xD83D"
                            L"b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf16_to_utf8(L"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(AppendUtf16, RefusesValuesThatAreNoUnicodeScalar) {
    std::wstring out;
    EXPECT_TRUE(append_utf16(U'\U0010FFFF', out));
    // 0x10FFFF less 0x10000 is 0xFFFFF: ten bits of 0x3FF on top of 0xD800 and ten on top of
    // 0xDC00.
    EXPECT_EQ(out, L"\xDBFF\xDFFF");
    out.clear();
    EXPECT_FALSE(append_utf16(0xD800, out));
    EXPECT_FALSE(append_utf16(0xDFFF, out));
    EXPECT_FALSE(append_utf16(0x110000, out));
    EXPECT_FALSE(append_utf16(0xFFFFFFFF, out));
    EXPECT_TRUE(out.empty());
}

struct ImageCase {
    const wchar_t* path;
    bool ours;
};

TEST(IsProgramImage, MatchesTheBaseNameWithoutExeIgnoringCase) {
    // Just one ".exe" comes off the base name, so a doubled extension still fails to match.
    const ImageCase cases[] = {
        {L"C:\\Program Files\\Velmora\\velmora-clicks.exe", true},
        {L"C:\\Tools\\VELMORA-CLICKS.EXE", true},
        {L"D:/portable/Velmora-Clicks.exe", true},
        {L"velmora-clicks.exe", true},
        {L"\\\\?\\C:\\very\\long\\path\\velmora-clicks.exe", true},
        {L"C:\\velmora-clicks", true},
        {L"", false},
        {L"C:\\Windows\\notepad.exe", false},
        {L"C:\\velmora-clicks.exe\\other.exe", false},
        {L"C:\\velmora-clicks.exe.exe", false},
        {L"C:\\velmora-clicks.com", false},
        {L"C:\\velmora-clicks2.exe", false},
        {L"C:\\my-velmora-clicks.exe", false},
        {L"C:\\velmora_clicks.exe", false},
        {L"C:\\Games\\", false},
    };
    for (const ImageCase& c : cases) {
        EXPECT_EQ(is_program_image(c.path), c.ours) << utf16_to_utf8(c.path);
    }
}

}  // namespace
}  // namespace platform::win32
