#include "clicking/delay_text.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace clicking {
namespace {

constexpr double kDefaultDelay = 0.1;
constexpr double kShortestSleep = 0.001;

// Strict UTF-8 decoding: overlong forms, surrogates and stray bytes are errors. A leading BOM
// is kept as a character (Qt would drop it silently) so that it fails the grammar like any
// other stray character.
std::optional<QList<uint>> decode_utf8(std::string_view utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text.toUcs4();
}

// Maps the code points between the surrounding white space to ASCII: every decimal digit (any
// script) becomes '0'..'9'; other ASCII passes through; anything else (white space inside the
// number included) fails.
std::optional<std::string> to_ascii(const QList<uint>& code_points) {
    auto first = code_points.begin();
    auto last = code_points.end();
    while (first != last && QChar::isSpace(*first))
        ++first;
    while (last != first && QChar::isSpace(*(last - 1)))
        --last;

    std::string out;
    out.reserve(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        const uint c = *it;
        if (QChar::category(c) == QChar::Number_DecimalDigit) {
            const int value = QChar::digitValue(c);
            if (value < 0 || value > 9)
                return std::nullopt;
            out += static_cast<char>('0' + value);
        } else if (c < 0x80 && !QChar::isSpace(c)) {
            out += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Underscores are legal only with a digit on both sides; the valid ones are dropped.
std::optional<std::string> drop_underscores(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_') {
            out += text[i];
            continue;
        }
        const bool between_digits =
            i > 0 && i + 1 < text.size() && is_digit(text[i - 1]) && is_digit(text[i + 1]);
        if (!between_digits)
            return std::nullopt;
    }
    return out;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
    if (text.size() != lower_word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i])
            return false;
    }
    return true;
}

struct DecimalShape {
    std::size_t digits_before_point = 0;  // mantissa digits left of the point
    std::size_t first_nonzero = 0;        // index of the first non-zero mantissa digit, or npos
    long long exponent = 0;               // saturated: only its sign and size class matter
};

// Checks digits [. digits] [e|E [sign] digits] with at least one mantissa digit, and records
// what is needed to tell overflow from underflow.
std::optional<DecimalShape> check_decimal(std::string_view body) {
    DecimalShape shape;
    shape.first_nonzero = std::string_view::npos;
    std::size_t i = 0;
    std::size_t mantissa_digits = 0;
    bool seen_point = false;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (is_digit(c)) {
            if (c != '0' && shape.first_nonzero == std::string_view::npos) {
                shape.first_nonzero = mantissa_digits;
            }
            ++mantissa_digits;
            if (!seen_point)
                ++shape.digits_before_point;
        } else if (c == '.' && !seen_point) {
            seen_point = true;
        } else {
            break;
        }
    }
    if (mantissa_digits == 0)
        return std::nullopt;
    if (i == body.size())
        return shape;

    if (body[i] != 'e' && body[i] != 'E')
        return std::nullopt;
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        negative = body[i] == '-';
        ++i;
    }
    if (i == body.size())
        return std::nullopt;
    constexpr long long kSaturate = 1'000'000'000;
    for (; i < body.size(); ++i) {
        if (!is_digit(body[i]))
            return std::nullopt;
        shape.exponent = std::min(kSaturate, shape.exponent * 10 + (body[i] - '0'));
    }
    if (negative)
        shape.exponent = -shape.exponent;
    return shape;
}

std::optional<double> parse_ascii(std::string_view text) {
    bool negative = false;
    std::string_view body = text;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    const double sign = negative ? -1.0 : 1.0;

    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan"))
        return std::numeric_limits<double>::quiet_NaN();

    const std::optional<DecimalShape> shape = check_decimal(body);
    if (!shape)
        return std::nullopt;

    // from_chars rounds correctly and ignores the locale, which a Qt program sets from the
    // environment (a German locale would make strtod expect a comma).
    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude,
                                              std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // The value is 0.d... x 10^(before - first_nonzero + exponent); out of range means its
        // magnitude is far from 1, so the sign of that power decides overflow or underflow.
        const long long power = static_cast<long long>(shape->digits_before_point) -
                                static_cast<long long>(shape->first_nonzero) + shape->exponent;
        magnitude = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (error != std::errc{} || end != body.data() + body.size()) {
        return std::nullopt;
    }
    return sign * magnitude;
}

}  // namespace

std::optional<double> parse_delay_text(std::string_view utf8) {
    const std::optional<QList<uint>> code_points = decode_utf8(utf8);
    if (!code_points)
        return std::nullopt;
    const std::optional<std::string> ascii = to_ascii(*code_points);
    if (!ascii)
        return std::nullopt;
    const std::optional<std::string> plain = drop_underscores(*ascii);
    if (!plain)
        return std::nullopt;
    return parse_ascii(*plain);
}

double sleep_seconds_for(std::string_view delay_text) {
    const double delay = parse_delay_text(delay_text).value_or(kDefaultDelay);
    // Written so that NaN, which compares false, falls to the shortest sleep.
    return delay >= kShortestSleep ? delay : kShortestSleep;
}

}  // namespace clicking
