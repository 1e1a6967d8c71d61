#include "layout/content.h"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace layout {
namespace {

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// Characters that end a name or a keyword.
struct Delimiters {
    bool table[256] = {};
    Delimiters() {
        for (const char* p = "#/%[]()<>{} \t\n\r\f\v"; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    }
};
const Delimiters delimiters;
bool ends_name(unsigned char c) { return delimiters.table[c]; }

// Reads a decimal number exactly as a correctly rounded double: digits with at most one point,
// an optional sign. Short numbers take the exact fast path (an integer over a power of ten).
bool parse_number(std::string_view t, double& v) {
    static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = false;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    bool any = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            if (fraction >= 0) return false;
            fraction = 0;
            continue;
        }
        any = true;
        if (mantissa == 0 && c == '0') {
            if (fraction >= 0) ++fraction;
            continue;
        }
        if (++digits > 15) break;
        mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
        if (fraction >= 0) ++fraction;
    }
    if (!any) return false;
    if (fraction < 0 && mantissa == 0) negative = false;  // an integer zero has no sign
    if (digits <= 15 && (fraction < 0 || fraction <= 22)) {
        v = static_cast<double>(mantissa);
        if (fraction > 0) v /= powers[fraction];
        if (negative) v = -v;
        return true;
    }
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Content streams nest arrays and dictionaries a few levels deep; deeper nesting is only ever
// an attack on the reader's stack.
constexpr std::size_t max_nesting = 32;

}  // namespace

ContentReader::Token ContentReader::token(Operand& out) {
    const std::size_t n = s_.size();
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s_[k]); };
    for (;;) {
    while (i_ < n) {
        unsigned char c = at(i_);
        if (is_space(c) || c == 0) {
            ++i_;
        } else if (c == '%') {
            while (i_ < n && at(i_) != '\r' && at(i_) != '\n') ++i_;
        } else {
            break;
        }
    }
    if (i_ >= n) return Token::none;
    unsigned char c = at(i_);
    out = Operand{};
    if (c == '/') {
        ++i_;
        out.kind = Operand::Kind::name;
        while (i_ < n && !ends_name(at(i_))) out.text += static_cast<char>(at(i_++));
        while (i_ < n && at(i_) == '#') {
            // Up to two hexadecimal digits give one byte; a bare '#' gives nothing.
            ++i_;
            int value = 0, digits = 0;
            for (; digits < 2 && i_ < n && hex_value(at(i_)) >= 0; ++digits) value = value * 16 + hex_value(at(i_++));
            if (digits) out.text += static_cast<char>(value);
            while (i_ < n && !ends_name(at(i_))) out.text += static_cast<char>(at(i_++));
        }
        return Token::object;
    }
    if (c == '-' || c == '+' || c == '.' || is_digit(c)) {
        std::size_t start = i_++;
        bool real = c == '.';
        while (i_ < n && is_digit(at(i_))) ++i_;
        if (!real && i_ < n && at(i_) == '.') {
            real = true;
            ++i_;
            while (i_ < n && is_digit(at(i_))) ++i_;
        }
        double v = 0;
        if (!parse_number(s_.substr(start, i_ - start), v)) continue;  // "-", "." alone
        out.kind = Operand::Kind::number;
        out.number = v;
        return Token::object;
    }
    if (is_alpha(c)) {
        std::size_t start = i_;
        while (i_ < n && !ends_name(at(i_))) ++i_;
        std::string_view w = s_.substr(start, i_ - start);
        if (w == "true" || w == "false") {
            out.kind = Operand::Kind::boolean;
            out.number = w == "true";
        } else {
            out.kind = Operand::Kind::keyword;
            out.text = std::string(w);
        }
        return Token::object;
    }
    if (c == '(') {
        ++i_;
        out.kind = Operand::Kind::string;
        int depth = 1;
        while (i_ < n) {
            unsigned char d = at(i_++);
            if (d == '\\') {
                if (i_ >= n) break;
                unsigned char e = at(i_);
                if (e >= '0' && e <= '7') {
                    int value = 0;
                    for (int k = 0; k < 3 && i_ < n && at(i_) >= '0' && at(i_) <= '7'; ++k)
                        value = value * 8 + (at(i_++) - '0');
                    out.text += static_cast<char>(value & 0xFF);
                    continue;
                }
                ++i_;
                switch (e) {
                case 'n': out.text += '\n'; break;
                case 'r': out.text += '\r'; break;
                case 't': out.text += '\t'; break;
                case 'b': out.text += '\b'; break;
                case 'f': out.text += '\f'; break;
                case '(': out.text += '('; break;
                case ')': out.text += ')'; break;
                case '\\': out.text += '\\'; break;
                case '\r':
                    if (i_ < n && at(i_) == '\n') ++i_;
                    break;
                default: break;  // an unknown escape drops both characters
                }
            } else if (d == '(') {
                ++depth;
                out.text += '(';
            } else if (d == ')') {
                if (--depth == 0) break;
                out.text += ')';
            } else {
                out.text += static_cast<char>(d);
            }
        }
        return Token::object;
    }
    if (c == '<') {
        ++i_;
        if (i_ < n && at(i_) == '<') {
            ++i_;
            return Token::dict_begin;
        }
        out.kind = Operand::Kind::string;
        std::string digits;
        while (i_ < n && (hex_value(at(i_)) >= 0 || is_space(at(i_)))) {
            if (!is_space(at(i_))) digits += static_cast<char>(at(i_));
            ++i_;
        }
        for (std::size_t k = 0; k < digits.size(); k += 2) {
            int hi = hex_value(static_cast<unsigned char>(digits[k]));
            // A lone last digit stands for its own value.
            out.text += static_cast<char>(k + 1 < digits.size()
                                              ? hi * 16 + hex_value(static_cast<unsigned char>(digits[k + 1]))
                                              : hi);
        }
        return Token::object;
    }
    if (c == '>') {
        ++i_;
        if (i_ < n && at(i_) == '>') {
            ++i_;
            return Token::dict_end;
        }
        continue;
    }
    ++i_;
    switch (c) {
    case '[': return Token::array_begin;
    case ']': return Token::array_end;
    case '{': return Token::proc_begin;
    case '}': return Token::proc_end;
    default:
        out.kind = Operand::Kind::keyword;
        out.text = std::string(1, static_cast<char>(c));
        return Token::object;
    }
    }
}

// After "ID" and one character: the image data runs up to "EI" followed by white space.
void ContentReader::skip_inline_image() {
    i_ += 1;
    const std::size_t n = s_.size();
    while (i_ < n) {
        std::size_t e = s_.find('E', i_);
        if (e == std::string_view::npos) {
            i_ = n;
            return;
        }
        if (e + 2 < n && s_[e + 1] == 'I' && is_space(static_cast<unsigned char>(s_[e + 2]))) {
            i_ = e + 3;
            return;
        }
        i_ = e + 1;
    }
}

bool ContentReader::next(Operand& out) {
    if (pending_ei_) {
        pending_ei_ = false;
        out = Operand{};
        out.kind = Operand::Kind::keyword;
        out.text = "EI";
        return true;
    }
    // Containers open around the current object: arrays, dictionaries, procedures and the
    // entries of an inline image's dictionary.
    std::vector<Open>& open = open_;
    open.clear();
    int too_deep = 0;  // containers opened past the nesting limit, whose content is dropped
    while (true) {
        Operand o;
        Token t = token(o);
        // At the end, a container left open is dropped with what it held.
        if (t == Token::none) return false;
        const bool opens = t == Token::array_begin || t == Token::dict_begin || t == Token::proc_begin;
        const bool closes = t == Token::array_end || t == Token::dict_end || t == Token::proc_end;
        if (too_deep > 0 || (opens && open.size() >= max_nesting)) {
            too_deep += opens ? 1 : closes ? -1 : 0;
            continue;
        }
        if (opens) {
            Operand v;
            v.kind = t == Token::dict_begin ? Operand::Kind::dict : Operand::Kind::array;
            open.push_back(Open{t, std::move(v)});
            continue;
        }
        if (closes) {
            Token want = t == Token::array_end ? Token::array_begin
                         : t == Token::dict_end ? Token::dict_begin
                                                : Token::proc_begin;
            if (open.empty() || open.back().kind != want) continue;  // stray closer: ignored
            o = std::move(open.back().value);
            open.pop_back();
        } else if (o.kind == Operand::Kind::keyword && open.empty() && o.text == "BI") {
            // An inline image: its dictionary up to "ID", then the data.
            Operand skip;
            while (true) {
                Token k = token(skip);
                if (k == Token::none) return false;
                if (k == Token::object && skip.kind == Operand::Kind::keyword && skip.text == "ID") break;
            }
            skip_inline_image();
            out = Operand{};
            out.kind = Operand::Kind::image;
            // The "EI" that closes it follows as its own operator.
            pending_ei_ = true;
            return true;
        }
        if (open.empty()) {
            out = std::move(o);
            return true;
        }
        open.back().value.items.push_back(std::move(o));
    }
}

}  // namespace layout
