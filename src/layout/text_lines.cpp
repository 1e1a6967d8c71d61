#include "layout/grouping.h"
#include "text/utf8.h"

namespace layout {
namespace {

constexpr double line_overlap = 0.5;
constexpr double char_margin = 2.0;
constexpr double word_margin = 0.1;

Rect box_of(const Char& c) { return Rect{c.x0, c.y0, c.x1, c.y1}; }

// Whether two consecutive characters sit on one line: they overlap vertically by more than half
// the lower one and stand closer than twice the wider one.
bool aligned(const Char& a, const Char& b) {
    Rect ra = box_of(a), rb = box_of(b);
    return ra.voverlaps(rb) &&
           std::min(ra.height(), rb.height()) * line_overlap < ra.voverlap(rb) &&
           ra.hdistance(rb) < std::max(ra.width(), rb.width()) * char_margin;
}

// Adds a character to a line, with a blank before it when it stands apart from the previous
// one by more than a tenth of its size.
void add(TextLine& line, const Char& c) {
    double margin = word_margin * std::max(c.width(), c.height());
    if (line.last_x1 < c.x0 - margin) line.text += ' ';
    line.last_x1 = c.x1;
    line.text += c.text;
    line.box.include(box_of(c));
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_blank(const std::string& text) {
    if (text.empty()) return false;
    for (char32_t c : text::to_u32(text))
        if (!is_space(c)) return false;
    return true;
}

std::vector<TextLine> group_chars(const std::vector<Char>& chars) {
    std::vector<TextLine> lines;
    if (chars.empty()) return lines;
    TextLine line;
    bool open = false;
    for (std::size_t i = 1; i < chars.size(); ++i) {
        const Char& prev = chars[i - 1];
        const Char& cur = chars[i];
        bool halign = aligned(prev, cur);
        if (halign && open) {
            add(line, cur);
        } else if (open) {
            // The line ends; the current character starts the next one at the next step.
            lines.push_back(std::move(line));
            open = false;
        } else {
            line = TextLine{};
            add(line, prev);
            if (halign) {
                add(line, cur);
                open = true;
            } else {
                lines.push_back(std::move(line));
            }
        }
    }
    if (!open) {
        line = TextLine{};
        add(line, chars.back());
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace layout
