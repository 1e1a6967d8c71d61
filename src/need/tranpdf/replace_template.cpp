#include "need/tranpdf/replace_template.h"

#include "text/pyparse.h"
#include "text/utf8.h"

namespace need::tranpdf {
namespace {

bool is_octal(char32_t c) { return c >= U'0' && c <= U'7'; }
bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// The character that a one-letter escape stands for, or 0 when the letter is no such escape.
char32_t simple_escape(char32_t c) {
    switch (c) {
    case U'\\': return U'\\';
    case U'n': return U'\n';
    case U'r': return U'\r';
    case U't': return U'\t';
    case U'f': return U'\f';
    case U'v': return U'\v';
    case U'a': return 7;
    case U'b': return 8;
    default: return 0;
    }
}

}  // namespace

ReplaceTemplate::ReplaceTemplate(std::u32string_view s) {
    std::u32string literal;
    auto flush = [&] {
        if (!literal.empty()) pieces_.push_back({std::move(literal), false});
        literal.clear();
    };
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const char32_t c = s[i++];
        if (c != U'\\') {
            literal += c;
            continue;
        }
        if (i == n) throw TemplateError("bad escape (end of template)");
        const char32_t e = s[i++];
        if (e == U'g') {
            // \g<name>: the pattern is a literal without groups, so only group 0 exists. A name
            // holding a backslash can never be a number, so it is refused with the rest.
            if (i == n || s[i] != U'<') throw TemplateError("missing < after \\g");
            const std::size_t close = s.find_first_of(U">\\", i + 1);
            if (close == std::u32string_view::npos || s[close] != U'>') throw TemplateError("unterminated group name");
            const std::u32string_view name = s.substr(i + 1, close - i - 1);
            if (name.empty()) throw TemplateError("missing group name");
            if (text::parse_int(text::to_utf8(name)) != 0) throw TemplateError("invalid group reference");
            flush();
            pieces_.push_back({{}, true});
            i = close + 1;
        } else if (e == U'0') {
            // \0 with up to two more octal digits.
            char32_t code = 0;
            for (int k = 0; k < 2 && i < n && is_octal(s[i]); ++k) code = code * 8 + (s[i++] - U'0');
            literal += code;
        } else if (is_digit(e)) {
            // Three octal digits are a character code; any other digits are a group reference,
            // and there are no groups.
            if (is_octal(e) && i + 1 < n && is_octal(s[i]) && is_octal(s[i + 1])) {
                const char32_t code = (e - U'0') * 64 + (s[i] - U'0') * 8 + (s[i + 1] - U'0');
                if (code > 0377) throw TemplateError("octal escape value outside of range");
                literal += code;
                i += 2;
            } else {
                throw TemplateError("invalid group reference");
            }
        } else if (const char32_t plain = simple_escape(e)) {
            literal += plain;
        } else if (is_ascii_letter(e)) {
            throw TemplateError("bad escape");
        } else {
            literal += U'\\';
            literal += e;
        }
    }
    flush();
}

void ReplaceTemplate::expand_into(std::u32string& out, std::u32string_view match) const {
    for (const Piece& p : pieces_) {
        if (p.whole_match)
            out.append(match);
        else
            out.append(p.literal);
    }
}

}  // namespace need::tranpdf
