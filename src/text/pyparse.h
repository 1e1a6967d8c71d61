// Whole-number and real-number parsing as the program reads numbers typed by users or found in
// files: optional sign, one "_" between digits, any Unicode decimal digit, surrounding white
// space (U+3000 included) ignored.
#pragma once

#include <optional>
#include <string_view>

namespace text {

// A whole number in base 10, or nothing when the text is not one (or does not fit 64 bits).
std::optional<long long> parse_int(std::string_view utf8);
// A real number (digits with at most one point, optional exponent, or inf/infinity/nan in any
// case), or nothing when the text is not one.
std::optional<double> parse_float(std::string_view utf8);

}  // namespace text
