#include "layout/glyph_names.h"

#include "text/utf8.h"

#include <algorithm>
#include <cstring>

namespace layout {
namespace {

struct GlyphText {
    const char* name;
    const char* text;
};

#include "layout/glyph_tables.inc"

std::array<const char*, 256> to_array(const char* const (&names)[256]) {
    std::array<const char*, 256> a{};
    std::copy(std::begin(names), std::end(names), a.begin());
    return a;
}

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Strips every leading and trailing character that is one of `chars`.
std::string_view strip(std::string_view s, std::string_view chars) {
    while (!s.empty() && chars.find(s.front()) != std::string_view::npos) s.remove_prefix(1);
    while (!s.empty() && chars.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
    return s;
}

// Hexadecimal digits only; false when any other character is among them.
bool parse_hex(std::string_view s, long& value) {
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (!is_hex(c)) return false;
        value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return true;
}

bool surrogate(long v) { return v > 55295 && v < 57344; }

void append_utf8(std::string& out, long u) {
    char32_t cp = static_cast<char32_t>(u);
    out += text::to_utf8(std::u32string_view(&cp, 1));
}

std::optional<std::string> single(std::string_view name) {
    auto it = std::lower_bound(std::begin(glyph_list), std::end(glyph_list), name,
                               [](const GlyphText& g, std::string_view n) { return g.name < n; });
    if (it != std::end(glyph_list) && it->name == name) return std::string(it->text);
    if (name.substr(0, 3) == "uni") {
        // The code points follow in groups of four hexadecimal digits.
        std::string_view digits = strip(name, "uni");
        if (digits.empty() || !is_hex(digits.front()) || digits.size() % 4 != 0) return std::nullopt;
        std::string out;
        for (std::size_t i = 0; i < digits.size(); i += 4) {
            long v;
            if (!parse_hex(digits.substr(i, 4), v) || surrogate(v)) return std::nullopt;
            append_utf8(out, v);
        }
        return out;
    }
    if (name.substr(0, 1) == "u") {
        std::string_view digits = strip(name, "u");
        long v;
        if (digits.empty() || !is_hex(digits.front()) || digits.size() < 4 || digits.size() > 6)
            return std::nullopt;
        if (!parse_hex(digits, v) || surrogate(v) || v > 0x10FFFF) return std::nullopt;
        std::string out;
        append_utf8(out, v);
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> glyph_text(std::string_view name) {
    name = name.substr(0, name.find('.'));
    if (name.find('_') == std::string_view::npos) return single(name);
    std::string out;
    while (true) {
        std::size_t cut = name.find('_');
        auto part = single(name.substr(0, cut));
        if (!part) return std::nullopt;
        out += *part;
        if (cut == std::string_view::npos) return out;
        name.remove_prefix(cut + 1);
    }
}

const std::array<const char*, 256>& base_encoding(std::string_view name) {
    static const auto standard = to_array(standard_names);
    static const auto mac = to_array(mac_roman_names);
    static const auto win = to_array(win_ansi_names);
    static const auto pdf = to_array(pdf_doc_names);
    if (name == "MacRomanEncoding") return mac;
    if (name == "WinAnsiEncoding") return win;
    if (name == "PDFDocEncoding") return pdf;
    return standard;
}

}  // namespace layout
