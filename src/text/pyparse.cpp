#include "text/pyparse.h"

#include "text/utf8.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace text {
namespace {

// Python's white space outside ASCII (str.isspace minus the ASCII controls 0x1C..0x1F, which
// int() and float() do not skip).
bool is_unicode_space(char32_t c) {
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text as Python's number parsers see it: ASCII kept, other white space as a blank, every
// decimal digit as its ASCII digit, anything else as "?" (which no number accepts); surrounding
// white space removed. Nothing for invalid UTF-8.
std::optional<std::string> to_ascii_number_text(std::string_view utf8) {
    std::u32string cps;
    try {
        cps = to_u32(utf8);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(cps.size());
    for (char32_t c : cps) {
        if (c < 127) {
            out.push_back(static_cast<char>(c));
        } else if (is_unicode_space(c)) {
            out.push_back(' ');
        } else if (u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER) {
            out.push_back(static_cast<char>('0' + u_charDigitValue(static_cast<UChar32>(c))));
        } else {
            out.push_back('?');
        }
    }
    std::size_t b = 0, e = out.size();
    while (b < e && is_ascii_space(out[b])) ++b;
    while (e > b && is_ascii_space(out[e - 1])) --e;
    return out.substr(b, e - b);
}

// Removes the underscores, each of which must stand between two digits; nothing otherwise.
std::optional<std::string> drop_underscores(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '_') {
            out.push_back(s[i]);
            continue;
        }
        if (i == 0 || i + 1 == s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) return std::nullopt;
    }
    return out;
}

// Removes a leading "+" or "-"; true for "-".
bool take_sign(std::string_view& s) {
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return false;
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Whether the text is digits with at most one point and at least one digit, then optionally
// an exponent; on success `magnitude` is the decimal exponent of its leading non-zero digit,
// used to tell overflow from underflow.
bool is_decimal_real(std::string_view s, long long& magnitude) {
    std::size_t i = 0;
    long long int_digits = 0, leading_frac_zeros = 0;
    bool any_digit = false, nonzero = false;
    while (i < s.size() && is_digit(s[i])) {
        any_digit = true;
        if (s[i] != '0') nonzero = true;
        if (nonzero) ++int_digits;
        ++i;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            any_digit = true;
            if (!nonzero && s[i] == '0') ++leading_frac_zeros;
            if (s[i] != '0') nonzero = true;
            ++i;
        }
    }
    if (!any_digit) return false;
    long long exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        if (i == s.size()) return false;
        for (; i < s.size() && is_digit(s[i]); ++i)
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
        if (neg) exponent = -exponent;
    }
    if (i != s.size()) return false;
    magnitude = exponent + (int_digits > 0 ? int_digits : -leading_frac_zeros);
    return true;
}

}  // namespace

std::optional<long long> parse_int(std::string_view utf8) {
    const auto ascii = to_ascii_number_text(utf8);
    if (!ascii) return std::nullopt;
    std::string_view s = *ascii;
    const bool negative = take_sign(s);
    const auto digits = drop_underscores(std::string(s));
    if (!digits || digits->empty()) return std::nullopt;
    // Accumulate towards the negative side so that the smallest long long fits.
    long long value = 0;
    constexpr long long min = std::numeric_limits<long long>::min();
    for (char c : *digits) {
        if (!is_digit(c)) return std::nullopt;
        const int d = c - '0';
        if (value < (min + d) / 10) return std::nullopt;
        value = value * 10 - d;
    }
    if (negative) return value;
    if (value == min) return std::nullopt;
    return -value;
}

std::optional<double> parse_float(std::string_view utf8) {
    const auto ascii = to_ascii_number_text(utf8);
    if (!ascii) return std::nullopt;
    const auto cleaned = drop_underscores(*ascii);
    if (!cleaned) return std::nullopt;
    std::string_view s = *cleaned;
    const bool negative = take_sign(s);
    const double sign = negative ? -1.0 : 1.0;
    if (equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(s, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    long long magnitude = 0;
    if (!is_decimal_real(s, magnitude)) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Python gives infinity past the largest double and zero below the smallest.
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return sign * value;
}

}  // namespace text
