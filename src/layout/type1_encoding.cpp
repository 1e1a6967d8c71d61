#include "layout/type1_encoding.h"

#include "layout/glyph_names.h"

#include <charconv>
#include <cstring>

namespace layout {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; }
bool is_delim(char c) { return is_space(c) || std::strchr("()<>[]{}/%", c) != nullptr; }

}  // namespace

std::map<int, std::string> type1_encoding(std::string_view text) {
    std::map<int, std::string> out;
    std::size_t i = 0, n = text.size();
    // The operands just before each keyword: an integer then a name make an entry at "put".
    int code = 0;
    std::string glyph;
    enum class Last { none, code, glyph } last = Last::none;
    while (i < n) {
        char c = text[i];
        if (is_space(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        } else if (c == '/') {
            std::size_t s = ++i;
            while (i < n && !is_delim(text[i])) ++i;
            glyph = std::string(text.substr(s, i - s));
            last = last == Last::code ? Last::glyph : Last::none;
        } else if (c == '(') {
            for (int depth = 1; ++i < n && depth > 0;) {
                if (text[i] == '\\')
                    ++i;
                else if (text[i] == '(')
                    ++depth;
                else if (text[i] == ')')
                    --depth;
            }
            last = Last::none;
        } else {
            std::size_t s = i;
            while (i < n && !is_delim(text[i])) ++i;
            if (i == s) ++i;
            std::string_view word = text.substr(s, i - s);
            int v = 0;
            auto r = std::from_chars(word.data(), word.data() + word.size(), v);
            if (r.ec == std::errc() && r.ptr == word.data() + word.size()) {
                code = v;
                last = Last::code;
            } else {
                if (word == "put" && last == Last::glyph)
                    if (auto t = glyph_text(glyph)) out[code] = *t;
                last = Last::none;
            }
        }
    }
    return out;
}

}  // namespace layout
