#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "clicking/delay_text.h"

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

}  // namespace
