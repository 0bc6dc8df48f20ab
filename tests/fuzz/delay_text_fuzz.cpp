// The delay reader against a second reader of the same grammar, written as plainly as possible:
// a regular expression over the text with its digits mapped to ASCII, and strtod for the value.
// Both must agree on every input, on whether it reads and on the value it reads as.

#include <QChar>
#include <QList>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "clicking/delay_text.h"

namespace {

std::optional<double> reference_reading(std::string_view utf8) {
    const QByteArray bytes(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QString text = QString::fromUtf8(bytes);
    // Invalid UTF-8 does not survive the round trip (Qt puts U+FFFD in its place), nor does a
    // leading byte-order mark if Qt drops it.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    const QList<uint> all = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = all.size();
    while (first < last && QChar::isSpace(all[first]))
        ++first;
    while (last > first && QChar::isSpace(all[last - 1]))
        --last;
    std::string ascii;
    for (qsizetype i = first; i < last; ++i) {
        const uint c = all[i];
        if (QChar::category(c) == QChar::Number_DecimalDigit)
            ascii += static_cast<char>('0' + QChar::digitValue(c));
        else if (c < 0x80)
            ascii += static_cast<char>(c);
        else
            return std::nullopt;
    }

    static const std::regex words("[+-]?(inf|infinity|nan)", std::regex::icase);
    static const std::regex number(
        "[+-]?([0-9](_?[0-9])*(\\.([0-9](_?[0-9])*)?)?|\\.[0-9](_?[0-9])*)"
        "([eE][+-]?[0-9](_?[0-9])*)?");
    const bool is_word = std::regex_match(ascii, words);
    if (!is_word && !std::regex_match(ascii, number))
        return std::nullopt;
    std::string plain;
    for (const char c : ascii) {
        if (c != '_')
            plain += c;
    }
    return std::strtod(plain.c_str(), nullptr);
}

bool same(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    if (std::isnan(*a) || std::isnan(*b))
        return std::isnan(*a) && std::isnan(*b);
    return *a == *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<double> read = clicking::parse_delay_text(text);
    const double sleep = clicking::sleep_seconds_for(text);
    if (!(sleep >= 0.001))
        std::abort();  // the worker would spin
    // std::regex recurses once per character; past a few hundred it may exhaust the stack,
    // which would be the reference's fault, not the reader's.
    if (size > 512)
        return 0;
    if (!same(read, reference_reading(text))) {
        std::fprintf(stderr, "readers disagree on \"%.*s\"\n", static_cast<int>(size), text.data());
        std::abort();
    }
    return 0;
}
