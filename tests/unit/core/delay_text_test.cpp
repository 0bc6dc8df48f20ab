#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clicking/delay_text.h"
#include "platform/utf8.h"

namespace {

using clicking::parse_delay_text;
using clicking::sleep_seconds_for;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DelayCase {
    std::string text;
    std::optional<double> expected;  // NaN expects NaN
};

std::string printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            static const char* const kHex = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The whole grammar in one table: what reads as a number, and what must fall back.
const std::vector<DelayCase> kDelayCases = {
    // Plain decimals, signs, points and exponents.
    {"0.1", 0.1},
    {"0", 0.0},
    {"-5", -5.0},
    {"1.", 1.0},
    {".5", 0.5},
    {"+1E3", 1000.0},
    {"1e-9", 1e-9},
    {"1.e2", 100.0},
    {"-.25e+1", -2.5},
    {"007", 7.0},
    {"60", 60.0},
    // Surrounding white space, ASCII and Unicode.
    {" 2 ", 2.0},
    {"\t\n\v\f\r 3 \r\n", 3.0},
    {"\u00a01\u2003", 1.0},
    {"\u30004\u2028", 4.0},
    {"\u0085\u1680\u202f5\u205f\u2029\u2000\u200a", 5.0},
    // Underscores between digits, anywhere digits run.
    {"2_5", 25.0},
    {"1_000.000_1", 1000.0001},
    {"1e1_0", 1e10},
    {"0_0", 0.0},
    // Decimal digits of any script, also outside the BMP; only the ASCII point is a point.
    {"\u0661\u0662", 12.0},          // Arabic-Indic 12
    {"\uff15", 5.0},                 // fullwidth 5
    {"\U0001d7cf\U0001d7d0", 12.0},  // mathematical bold 1 2
    {"\u06f3.\u06f5", 3.5},          // extended Arabic-Indic 3.5
    {"\u0967e\u0968", 100.0},        // Devanagari 1e2
    {"\u0661_\u0662", 12.0},
    // Words.
    {"inf", kInf},
    {"INF", kInf},
    {"-inf", -kInf},
    {"+Infinity", kInf},
    {"iNfInItY", kInf},
    {"nan", kNaN},
    {"NaN", kNaN},
    {"-nan", kNaN},
    {"+NAN", kNaN},
    {" inf ", kInf},
    // Out of range: overflow is infinite, underflow is zero; subnormals are kept.
    {"1e999", kInf},
    {"-1e999", -kInf},
    {"1e99999999999999999999", kInf},
    {"100000e305", kInf},
    {"1.7976931348623159e308", kInf},
    {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    {"1e-999", 0.0},
    {"0.0001e-320", 0.0},
    {"0e99999", 0.0},
    {"4.9e-324", std::numeric_limits<double>::denorm_min()},
    {"0." + std::string(400, '0') + "1e400", 0.1},

    // Failures: nothing, junk, other notations, text after the number.
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"abc", std::nullopt},
    {"0,5", std::nullopt},
    {"0x10", std::nullopt},
    {"1 2", std::nullopt},
    {"1f", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"e5", std::nullopt},
    {"1e5e5", std::nullopt},
    {"1e5.5", std::nullopt},
    {".", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {".e1", std::nullopt},
    {"1.2.3", std::nullopt},
    {"1..2", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"1-", std::nullopt},
    {std::string("1\0"
                 "5",
                 3),
     std::nullopt},  // embedded NUL
    {"in f", std::nullopt},
    {"infinit", std::nullopt},
    {"infinityy", std::nullopt},
    {"nana", std::nullopt},
    {"in_f", std::nullopt},
    {"-+inf", std::nullopt},
    // Underscores not between two digits.
    {"_1", std::nullopt},
    {"1_", std::nullopt},
    {"1__0", std::nullopt},
    {"1_.5", std::nullopt},
    {"1._5", std::nullopt},
    {"1_e5", std::nullopt},
    {"1e_5", std::nullopt},
    {"1e5_", std::nullopt},
    {"+_1", std::nullopt},
    {"_", std::nullopt},
    // Unicode that looks numeric but is not a decimal digit, point, sign or white space.
    {"\uff11\uff0e\uff15", std::nullopt},  // fullwidth point
    {"\u0661\u066b\u0665", std::nullopt},  // Arabic decimal separator
    {"\u00b2", std::nullopt},              // superscript two
    {"\u216b", std::nullopt},              // Roman numeral twelve
    {"\u22121", std::nullopt},             // minus sign
    {"\uff45", std::nullopt},              // fullwidth e as exponent marker
    {"1\uff45"
     "5",
     std::nullopt},
    {"\u200b1\u200b", std::nullopt},  // zero width space is not white space
    {"1\u00a02", std::nullopt},       // white space inside the number
    {"\xef\xbb\xbf"
     "1",
     std::nullopt},  // byte order mark
    // Not UTF-8.
    {"1\xff", std::nullopt},
    {"\xc0\xb1", std::nullopt},  // overlong '1'
    {"\xed\xa0\x80"
     "1",
     std::nullopt},                      // surrogate
    {"1\xe2\x80", std::nullopt},         // truncated sequence
    {"\xf4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
};

TEST(DelayText, ParsesExactlyTheGrammar) {
    for (const DelayCase& c : kDelayCases) {
        SCOPED_TRACE("text \"" + printable(c.text) + "\"");
        const std::optional<double> got = parse_delay_text(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got)
            continue;
        if (std::isnan(*c.expected)) {
            EXPECT_TRUE(std::isnan(*got)) << *got;
        } else {
            EXPECT_EQ(*got, *c.expected);
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.expected));
        }
    }
}

TEST(DelayText, NegativeUnderflowKeepsItsSign) {
    const std::optional<double> got = parse_delay_text("-1e-999");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 0.0);
    EXPECT_TRUE(std::signbit(*got));
}

TEST(DelayText, SleepIsDelayWithFallbackAndFloor) {
    const std::vector<std::pair<std::string, double>> cases = {
        {"0.1", 0.1},     {" 2 ", 2.0},       {"1.", 1.0},     {".5", 0.5},     {"+1E3", 1000.0},
        {"0.001", 0.001}, {"0.0011", 0.0011}, {"inf", kInf},   {"1e999", kInf}, {"0", 0.001},
        {"-5", 0.001},    {"1e-9", 0.001},    {"-inf", 0.001}, {"nan", 0.001},  {"-nan", 0.001},
        {"0.", 0.001},    {"abc", 0.1},       {"0,5", 0.1},    {"0x10", 0.1},   {"1 2", 0.1},
        {"", 0.1},        {"\xff", 0.1},
    };
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(sleep_seconds_for(text), seconds) << "text \"" << printable(text) << "\"";
    }
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

void expect_reads(const std::string& text, std::optional<double> expected) {
    SCOPED_TRACE("text \"" + printable(text.substr(0, 40)) + "\", " + std::to_string(text.size()) +
                 " bytes");
    const std::optional<double> got = parse_delay_text(text);
    ASSERT_EQ(got.has_value(), expected.has_value()) << (got ? *got : 0.0);
    if (!got)
        return;
    if (std::isnan(*expected)) {
        EXPECT_TRUE(std::isnan(*got)) << *got;
    } else {
        EXPECT_EQ(*got, *expected);
        EXPECT_EQ(std::signbit(*got), std::signbit(*expected));
    }
}

// Every code point with the White_Space property, around the number; none of them, nor the
// invisible characters that are not white space, inside it.
TEST(DelayText, EveryUnicodeWhiteSpaceAroundTheNumberAndNoneInside) {
    const char32_t kWhiteSpace[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                    0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                    0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                    0x2029, 0x202F, 0x205F, 0x3000};
    std::string all;
    for (const char32_t space : kWhiteSpace) {
        const std::string w = platform::to_utf8(space);
        all += w;
        expect_reads(w + "2.5" + w, 2.5);
        expect_reads(w + w + "-inf" + w, -kInf);
        expect_reads(w, std::nullopt);
        expect_reads("2" + w + "5", std::nullopt);
        expect_reads("2" + w + ".5", std::nullopt);
        expect_reads("1e" + w + "3", std::nullopt);
        expect_reads("-" + w + "1", std::nullopt);
        expect_reads("in" + w + "f", std::nullopt);
    }
    expect_reads(all + "7" + all, 7.0);
    expect_reads(all, std::nullopt);
    // Invisible, but format characters rather than white space.
    for (const char32_t invisible : {0x180E, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF}) {
        expect_reads(platform::to_utf8(invisible) + "1", std::nullopt);
        expect_reads("1" + platform::to_utf8(invisible), std::nullopt);
    }
}

// The words in every mix of letter case, with each sign.
TEST(DelayText, InfinityAndNanInEveryLetterCase) {
    const auto each_case = [](const std::string& word, const auto& check) {
        for (unsigned mask = 0; mask < (1u << word.size()); ++mask) {
            std::string mixed = word;
            for (std::size_t i = 0; i < word.size(); ++i) {
                if ((mask >> i) & 1u)
                    mixed[i] = static_cast<char>(mixed[i] - 'a' + 'A');
            }
            check(mixed);
        }
    };
    for (const char* word : {"inf", "infinity"}) {
        each_case(word, [](const std::string& w) {
            expect_reads(w, kInf);
            expect_reads("+" + w, kInf);
            expect_reads("-" + w, -kInf);
            EXPECT_EQ(sleep_seconds_for(w), kInf) << w;
            EXPECT_EQ(sleep_seconds_for("-" + w), 0.001) << w;
        });
    }
    each_case("nan", [](const std::string& w) {
        for (const char* sign : {"", "+", "-"}) {
            expect_reads(sign + w, kNaN);
            EXPECT_EQ(sleep_seconds_for(sign + w), 0.001) << sign << w;
        }
    });
}

// Signs, exponents and mantissas at and past the limits of double and of the integer types
// that a reader might keep an exponent in.
TEST(DelayText, SignsAndExponentsAtTheLimits) {
    const double kMax = std::numeric_limits<double>::max();
    const std::vector<DelayCase> cases = {
        {"-0", -0.0},
        {"+0", 0.0},
        {"-0e999999", -0.0},
        {"1e308", 1e308},
        {"1e309", kInf},
        {"-1e309", -kInf},
        {"+1.7976931348623157e+308", kMax},
        {"-1.7976931348623157E308", -kMax},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},  // rounds up
        {"2.4703282292062327e-324", 0.0},                                        // rounds down
        {"-2.4703282292062327e-324", -0.0},
        // Exponents around 2^31, 2^63 and 2^64.
        {"1e2147483647", kInf},
        {"1e2147483648", kInf},
        {"1e-2147483648", 0.0},
        {"1e-2147483649", 0.0},
        {"1e9223372036854775807", kInf},
        {"1e9223372036854775808", kInf},
        {"1e-9223372036854775808", 0.0},
        {"-1e-9223372036854775809", -0.0},
        {"1e18446744073709551616", kInf},
        {"1e-18446744073709551617", 0.0},
        {"0e18446744073709551616", 0.0},
        {"1e+" + std::string(400, '9'), kInf},
        {"1e-" + std::string(400, '9'), 0.0},
        {"1e0000000000000000000000000001", 10.0},
        // A long mantissa brought back into range by its exponent.
        {"1" + std::string(400, '0') + "e-400", 1.0},
        {"0." + std::string(399, '0') + "25e400", 2.5},
        // Two signs, or a sign in the wrong place, at the limits too.
        {"+-1e308", std::nullopt},
        {"1e+-5", std::nullopt},
        {"1e--5", std::nullopt},
        {"1e5-", std::nullopt},
        {"-e5", std::nullopt},
    };
    for (const DelayCase& c : cases)
        expect_reads(c.text, c.expected);
}

// Ten thousand characters of one kind or another: read in full, never cut or misread.
TEST(DelayText, TenThousandCharacters) {
    constexpr std::size_t kLong = 10'000;
    const std::vector<DelayCase> cases = {
        {"1" + std::string(kLong - 1, '0'), kInf},
        {"0." + std::string(kLong - 3, '0') + "1", 0.0},
        {std::string(kLong - 1, '0') + "3", 3.0},
        {"1" + std::string(kLong - 7, '0') + "e-9993", 1.0},
        {"0." + std::string(kLong - 10, '0') + "5e9990", 0.5},
        {std::string(kLong / 2, ' ') + "0.25" + std::string(kLong / 2, '\t'), 0.25},
        {std::string(kLong, ' '), std::nullopt},
        {std::string(kLong, 'a'), std::nullopt},
        {std::string(kLong, '.'), std::nullopt},
        {std::string(kLong, '-'), std::nullopt},
        {std::string(kLong, '_'), std::nullopt},
        {std::string(kLong - 1, '0') + "x", std::nullopt},
        {"x" + std::string(kLong - 1, '0'), std::nullopt},
        {std::string(kLong / 2, '0') + " " + std::string(kLong / 2, '0'), std::nullopt},
        // Underscores between all of them, and digits of another script.
        {"1" + repeated("_0", kLong / 2 - 1) + "e-4999", 1.0},
        {repeated("\u0661", kLong / 2), kInf},
        {repeated("\u0660", kLong / 2 - 1) + "\u0667", 7.0},
        {repeated("\u3000", kLong / 3) + "9", 9.0},
        {"1" + repeated("\xff", kLong - 1), std::nullopt},
    };
    for (const DelayCase& c : cases) {
        ASSERT_GE(c.text.size(), kLong - 10);
        expect_reads(c.text, c.expected);
    }
    EXPECT_EQ(sleep_seconds_for(std::string(kLong, 'a')), 0.1);
    EXPECT_EQ(sleep_seconds_for("0." + std::string(kLong - 3, '0') + "1"), 0.001);
}

}  // namespace
