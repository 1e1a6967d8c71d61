#include "text/pyformat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace text {
namespace {

// Python spells the special values without a sign for NaN and with one for negative infinity.
std::string special(double value) {
    if (std::isnan(value)) return "nan";
    return value < 0 ? "-inf" : "inf";
}

template <typename... Args>
std::string chars(double value, Args... format) {
    char buf[400];  // a double in fixed form with no decimals needs at most 310 characters
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format...);
    if (ec != std::errc{}) throw std::logic_error("number does not fit its buffer");
    return std::string(buf, end);
}

}  // namespace

std::string format_g(double value) {
    if (!std::isfinite(value)) return special(value);
    // to_chars in general form with a precision is printf's "%g" in the C locale.
    return chars(value, std::chars_format::general, 6);
}

std::string format_fixed0(double value) {
    if (!std::isfinite(value)) return special(value);
    // Rounds the exact binary value, a tie going to the even neighbour, as printf does.
    return chars(value, std::chars_format::fixed, 0);
}

std::string float_repr(double value) {
    if (!std::isfinite(value)) return special(value);
    // The shortest round-trip digits, then laid out the way Python's repr lays them out.
    const std::string sci = chars(value, std::chars_format::scientific);
    const std::size_t e = sci.find('e');
    std::string_view mantissa(sci.data(), e);
    const int exp = std::atoi(sci.c_str() + e + 1);
    const bool negative = mantissa.front() == '-';
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits.push_back(c);

    std::string out = negative ? "-" : "";
    if (exp < -4 || exp >= 16) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exp < 0 ? "e-" : "e+";
        const std::string mag = std::to_string(std::abs(exp));
        out += (mag.size() < 2 ? "0" : "") + mag;
    } else if (exp < 0) {
        out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    } else {
        const auto int_len = static_cast<std::size_t>(exp) + 1;
        if (digits.size() <= int_len) {
            out += digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            out += digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return out;
}

}  // namespace text
