#include "pdf/line_break.h"

namespace pdf {
namespace {

// Small slack so that a line measured exactly as wide as the box still fits.
constexpr double kSlack = 1e-6;

bool no_line_start(char32_t c) {
    static constexpr std::u32string_view set = U"，。、；：？！）》」』】〕〉”’…·,.;:?!)]}%";
    return set.find(c) != std::u32string_view::npos;
}

bool no_line_end(char32_t c) {
    static constexpr std::u32string_view set = U"（《「『【〔〈“‘([{";
    return set.find(c) != std::u32string_view::npos;
}

// What never splits across lines (but for over-long words): a Chinese character, or a run of
// other non-blank characters, with the blanks in front of it.
struct Unit {
    std::u32string spaces;
    double space_width = 0;
    std::u32string text;
    double width = 0;
};

struct Line {
    std::vector<Unit> units;
    bool keeps_lead = false;  // a paragraph's first line keeps its leading blanks

    double width() const {
        double w = 0;
        for (size_t k = 0; k < units.size(); ++k) {
            if (k > 0 || keeps_lead) w += units[k].space_width;
            w += units[k].width;
        }
        return w;
    }
    // Width with u added at its end.
    double width_with(const Unit& u) const {
        return width() + ((units.empty() && !keeps_lead) ? 0 : u.space_width) + u.width;
    }
    TextLine finish() const {
        TextLine out;
        for (size_t k = 0; k < units.size(); ++k) {
            if (k > 0 || keeps_lead) out.text += units[k].spaces;
            out.text += units[k].text;
        }
        out.width = width();
        return out;
    }
};

class Breaker {
public:
    Breaker(double width, const std::function<double(char32_t)>& advance) : width_(width), advance_(advance) {}

    bool paragraph(std::u32string_view text) {
        lines_.emplace_back();
        lines_.back().keeps_lead = true;
        for (Unit& u : units_of(text)) {
            if (!place(std::move(u))) return false;
        }
        return true;
    }

    std::vector<TextLine> take() const {
        std::vector<TextLine> out;
        for (const Line& l : lines_) out.push_back(l.finish());
        return out;
    }

private:
    std::vector<Unit> units_of(std::u32string_view text) const {
        std::vector<Unit> units;
        Unit u;
        size_t i = 0;
        while (i < text.size()) {
            char32_t c = text[i];
            if (c == U' ' || c == U'\t') {
                u.spaces += U' ';
                u.space_width += advance_(U' ');
                ++i;
                continue;
            }
            if (breaks_anywhere(c)) {
                u.text = c;
                ++i;
            } else {
                while (i < text.size() && text[i] != U' ' && text[i] != U'\t' && !breaks_anywhere(text[i])) {
                    u.text += text[i++];
                }
            }
            for (char32_t ch : u.text) u.width += advance_(ch);
            units.push_back(std::move(u));
            u = Unit{};
        }
        if (!u.spaces.empty()) units.push_back(std::move(u));  // trailing blanks
        return units;
    }

    bool fits(double w) const { return w <= width_ + kSlack; }

    Line& new_line() { return lines_.emplace_back(); }

    bool place(Unit u) {
        Line& line = lines_.back();
        if (fits(line.width_with(u))) {
            line.units.push_back(std::move(u));
            return true;
        }
        if (u.text.empty()) return true;  // blanks at the end of a line are dropped
        if (!line.units.empty()) {
            const Unit& last = line.units.back();
            // Keep punctuation with its neighbour: the last unit goes down together with u.
            bool carry = line.units.size() >= 2 && (no_line_start(u.text.front()) || no_line_end(last.text.back())) &&
                         fits(last.width + u.space_width + u.width);
            if (carry) {
                Unit moved = std::move(line.units.back());
                line.units.pop_back();
                Line& next = new_line();
                next.units.push_back(std::move(moved));
                next.units.push_back(std::move(u));
                return true;
            }
            if (fits(u.width)) {
                new_line().units.push_back(std::move(u));
                return true;
            }
        }
        return split(std::move(u));
    }

    // A word wider than a line: as many characters as fit on each line, beginning on the
    // current line when its first character still fits there.
    bool split(Unit u) {
        Line* line = &lines_.back();
        Unit piece;
        piece.spaces = u.spaces;
        piece.space_width = u.space_width;
        for (char32_t c : u.text) {
            double w = advance_(c);
            if (!fits(w)) return false;
            Unit trial = piece;
            trial.text += c;
            trial.width += w;
            if (fits(line->width_with(trial))) {
                piece = std::move(trial);
                continue;
            }
            if (!piece.text.empty()) line->units.push_back(std::move(piece));
            line = &new_line();
            piece = Unit{};
            piece.text = c;
            piece.width = w;
        }
        line->units.push_back(std::move(piece));
        return true;
    }

    double width_;
    const std::function<double(char32_t)>& advance_;
    std::vector<Line> lines_;
};

}  // namespace

bool breaks_anywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3FFFF) ||
           (c >= 0x2014 && c <= 0x2026);
}

std::optional<std::vector<TextLine>> break_lines(std::u32string_view text, double width,
                                                 const std::function<double(char32_t)>& advance) {
    Breaker breaker(width, advance);
    size_t start = 0;
    while (true) {
        size_t end = text.find(U'\n', start);
        std::u32string_view para = text.substr(start, end == std::u32string_view::npos ? std::u32string_view::npos : end - start);
        if (!para.empty() && para.back() == U'\r') para.remove_suffix(1);
        if (!breaker.paragraph(para)) return std::nullopt;
        if (end == std::u32string_view::npos) break;
        start = end + 1;
    }
    return breaker.take();
}

}  // namespace pdf
