#pragma once

#include <optional>
#include <string_view>

namespace clicking {

// Reads the delay field's text as seconds. Empty when the text is not, as a whole, a decimal
// real number: optional sign, digits with at most one point (at least one digit), optional
// exponent; "inf", "infinity" and "nan" in any case with an optional sign. Surrounding Unicode
// white space is ignored, any Unicode decimal digit counts, and one underscore between two
// digits is skipped. `utf8` that is not valid UTF-8 gives empty.
std::optional<double> parse_delay_text(std::string_view utf8);

// The sleep that follows an action: the parsed delay, 0.1 when unreadable, never below 0.001
// (NaN counts as below).
double sleep_seconds_for(std::string_view delay_text);

}  // namespace clicking
