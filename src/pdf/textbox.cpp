#include "pdf/textbox.h"

#include "pdf/content.h"
#include "platform/fallback_fonts.h"
#include "text/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

namespace pdf {
namespace {

constexpr const char* kFontName = "fang";
constexpr const char* kFallbackName = "fallback";
constexpr const char* kBoxName = "box";

void append_hex(std::string& out, unsigned value, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    out += buf;
}

bool has_area(const fz_rect& r) { return r.x1 > r.x0 && r.y1 > r.y0; }

// The compatibility decomposition of a character (ﬁ: f i), empty when it has none.
std::u32string decomposition(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString parts;
    if (U_FAILURE(status) || !nfkd->getDecomposition(static_cast<UChar32>(c), parts)) return {};
    std::u32string out;
    for (int32_t k = 0; k < parts.length(); k = parts.moveIndex32(k, 1)) out += static_cast<char32_t>(parts.char32At(k));
    return out;
}

// Ligatures and other presentation forms of letters, which read the same as their parts.
bool presentation_form(char32_t c) { return c >= 0xFB00 && c <= 0xFB4F; }

}  // namespace

Typesetter::Typesetter(Document doc, std::string font_file)
    : doc_(std::move(doc)), font_file_(std::move(font_file)), boxes_(doc_.ctx()) {}

Typesetter::Typesetter(Document doc, std::string font_file, std::vector<std::string> fallback_files)
    : doc_(std::move(doc)),
      font_file_(std::move(font_file)),
      fallback_files_(std::move(fallback_files)),
      boxes_(doc_.ctx()) {}

Typesetter::~Typesetter() = default;

void Typesetter::load_font_file() {
    if (fonts_.empty()) fonts_.push_back(std::make_unique<EmbeddedFont>(*doc_.context(), font_file_));
}

size_t Typesetter::font_count() {
    if (!fallback_files_) fallback_files_ = platform::fallback_font_files();
    return 1 + fallback_files_->size();
}

EmbeddedFont* Typesetter::font_at(size_t index) {
    while (fonts_.size() <= index && fonts_.size() < font_count()) {
        // A fallback font that cannot be read is passed over: its characters go on down the chain.
        try {
            fonts_.push_back(std::make_unique<EmbeddedFont>(*doc_.context(), (*fallback_files_)[fonts_.size() - 1]));
        } catch (const Error&) {
            fonts_.push_back(nullptr);
        }
    }
    return index < fonts_.size() ? fonts_[index].get() : nullptr;
}

const Typesetter::Glyph& Typesetter::glyph(char32_t c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    Glyph g;
    g.advance = BoxFonts::kAdvance;
    g.ink = BoxFonts::ink();
    for (size_t k = 0; k < font_count(); ++k) {
        EmbeddedFont* font = font_at(k);
        int gid = font ? font->glyph_id(c) : 0;
        if (gid == 0) continue;
        g.font = static_cast<int>(k);
        g.gid = gid;
        g.advance = font->advance(gid);
        g.ink = u_isUWhiteSpace(static_cast<UChar32>(c)) ? fz_empty_rect : font->ink(gid);
        break;
    }
    return glyphs_.emplace(c, g).first->second;
}

// The text as it will be set: tabs become blanks, other controls and invisible formatting
// characters that no font has are left out, and a presentation form that no font has is
// replaced by its parts when they can be set.
std::u32string Typesetter::settable(std::u32string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        int8_t type = u_charType(static_cast<UChar32>(c));
        if (c == U'\t') c = U' ';
        else if (type == U_CONTROL_CHAR && c != U'\n') continue;
        if (c == U'\n' || glyph(c).font != kBox) {
            out += c;
            continue;
        }
        if (type == U_FORMAT_CHAR) continue;
        if (presentation_form(c)) {
            std::u32string parts = decomposition(c);
            if (!parts.empty() && std::all_of(parts.begin(), parts.end(), [&](char32_t p) { return glyph(p).font != kBox; })) {
                out += parts;
                continue;
            }
        }
        out += c;
    }
    return out;
}

void Typesetter::finish() {
    pdf_document* doc = doc_.pdf();
    if (!doc) return;
    std::optional<Error> failed;
    for (auto& font : fonts_) {
        if (!font) continue;
        try {
            font->finish(doc);
        } catch (const Error& e) {
            failed = e;
        }
    }
    if (failed) throw *failed;
}

Typesetter::Layout Typesetter::lay_out(fz_rect rect, std::string_view text, double fontsize, double lineheight,
                                       Align align) {
    if (text.empty()) throw Error("no text to insert");
    double width = rect.x1 - rect.x0;
    double height = rect.y1 - rect.y0;
    if (!(width > 0 && height > 0)) throw Error("text rectangle has no area");
    if (!(fontsize > 0)) throw Error("font size must be positive");
    load_font_file();

    Layout out;
    std::u32string chars = settable(text::to_u32(text));
    auto lines = break_lines(chars, width / fontsize, [&](char32_t c) { return glyph(c).advance; });
    if (!lines) {
        out.left = -fontsize;  // a single character wider than the rectangle
        return out;
    }
    out.left = place(*lines, rect, fontsize, lineheight, align, out.origins);
    out.lines = std::move(*lines);
    return out;
}

double Typesetter::insert_textbox(const Page& page, fz_rect rect, std::string_view text, double fontsize,
                                  double lineheight, Align align) {
    Layout layout = lay_out(rect, text, fontsize, lineheight, align);
    if (layout.left < 0 || layout.origins.empty()) return layout.left;
    if (!doc_.pdf()) throw Error("not a PDF document");
    append_content(page, content(page, layout.lines, layout.origins, fontsize));
    return layout.left;
}

double Typesetter::fit(fz_rect rect, std::string_view text, double fontsize, double lineheight, Align align,
                       fz_rect& reach) {
    Layout layout = lay_out(rect, text, fontsize, lineheight, align);
    reach = fz_empty_rect;
    if (layout.left < 0) return layout.left;
    for (size_t k = 0; k < layout.origins.size(); ++k) {
        double x = layout.origins[k].x;
        const double baseline = layout.origins[k].y;
        for (char32_t c : layout.lines[k].text) {
            const Glyph& g = glyph(c);
            // Box glyphs: their Type 3 font's box, widened to a whole em either way.
            double ascender = 1, descender = -1;
            if (g.font != kBox) {
                const EmbeddedFont* font = font_at(static_cast<size_t>(g.font));
                ascender = font->ascender();
                descender = font->descender();
            }
            const double right = x + g.advance * fontsize;
            const fz_rect box{static_cast<float>(std::min(x, right)), static_cast<float>(baseline - ascender * fontsize),
                              static_cast<float>(std::max(x, right)), static_cast<float>(baseline - descender * fontsize)};
            reach = fz_union_rect(reach, box);
            x = right;
        }
    }
    return layout.left;
}

// Where each line's baseline starts (page coordinates) so that the outlines of the glyphs stay
// inside the rectangle: the highest outline touches its top, lines follow every fontsize ×
// lineheight, and a line is moved sideways when an outline would stick out. Returns the height
// left below the lowest outline, negative (and no origins) when the text does not fit.
double Typesetter::place(const std::vector<TextLine>& lines, fz_rect rect, double fontsize, double lineheight,
                         Align align, std::vector<fz_point>& origins) {
    struct Extent {
        bool inked = false;
        double top = -std::numeric_limits<double>::infinity();
        double bottom = std::numeric_limits<double>::infinity();
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
    };
    std::vector<Extent> extents(lines.size());
    double first = -std::numeric_limits<double>::infinity();  // first baseline below the top, in font sizes
    for (size_t k = 0; k < lines.size(); ++k) {
        Extent& e = extents[k];
        double x = 0;
        for (char32_t c : lines[k].text) {
            const Glyph& g = glyph(c);
            if (has_area(g.ink)) {
                e.inked = true;
                e.top = std::max(e.top, static_cast<double>(g.ink.y1));
                e.bottom = std::min(e.bottom, static_cast<double>(g.ink.y0));
                e.left = std::min(e.left, x + g.ink.x0);
                e.right = std::max(e.right, x + g.ink.x1);
            }
            x += g.advance;
        }
        if (e.inked) first = std::max(first, e.top - k * lineheight);
    }
    double width = rect.x1 - rect.x0;
    double height = rect.y1 - rect.y0;
    if (first == -std::numeric_limits<double>::infinity()) return height;  // nothing to draw

    double needed = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        if (extents[k].inked) needed = std::max(needed, (first + k * lineheight - extents[k].bottom) * fontsize);
    }
    double left = height - needed;
    if (left < 0) return left;

    std::vector<fz_point> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Extent& e = extents[k];
        double x = rect.x0;
        if (align == Align::center) x += (width - lines[k].width * fontsize) / 2;
        if (e.inked) {
            double ink_left = x + e.left * fontsize;
            double ink_right = x + e.right * fontsize;
            if (ink_right - ink_left > width) return width - (ink_right - ink_left);
            if (ink_left < rect.x0) x += rect.x0 - ink_left;
            else if (ink_right > rect.x1) x -= ink_right - rect.x1;
        }
        out.push_back({static_cast<float>(x), static_cast<float>(rect.y0 + (first + k * lineheight) * fontsize)});
    }
    origins = std::move(out);
    return left;
}

std::string Typesetter::content(const Page& page, const std::vector<TextLine>& lines,
                                const std::vector<fz_point>& origins, double fontsize) {
    pdf_document* doc = doc_.pdf();
    // What each character is written as: a font (a box font as -1 - its index) and a code.
    struct Code {
        int font;
        unsigned code;
    };
    std::vector<std::vector<Code>> codes(lines.size());
    for (size_t k = 0; k < lines.size(); ++k) {
        for (char32_t c : lines[k].text) {
            const Glyph& g = glyph(c);
            if (g.font == kBox) {
                BoxFonts::Code box = boxes_.code(c);
                codes[k].push_back({-1 - static_cast<int>(box.font), static_cast<unsigned>(box.code)});
            } else {
                codes[k].push_back({g.font, static_cast<unsigned>(g.gid)});
            }
        }
    }

    std::map<int, std::string> names;  // resource name of each font used
    auto name_of = [&](int font) -> const std::string& {
        auto it = names.find(font);
        if (it != names.end()) return it->second;
        std::string name;
        if (font == 0) {
            name = add_font_resource(page, fonts_[0]->object(doc), kFontName);
        } else if (font > 0) {
            name = add_font_resource(page, fonts_[font]->object(doc), kFallbackName + std::to_string(font));
        } else {
            size_t box = static_cast<size_t>(-1 - font);
            name = add_font_resource(page, boxes_.object(doc, box), kBoxName + std::to_string(box + 1));
        }
        return names.emplace(font, name).first->second;
    };

    fz_matrix to_user = page_to_user(page);
    std::string size = pdf_number(fontsize);
    std::string out = "q\nBT\n0 g\n";
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::u32string& text = lines[k].text;
        if (text.empty()) continue;
        fz_matrix m = fz_concat(fz_make_matrix(1, 0, 0, -1, origins[k].x, origins[k].y), to_user);
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) out += pdf_number(v) + " ";
        out += "Tm\n";
        size_t i = 0;
        while (i < text.size()) {
            int font = codes[k][i].font;
            out += "/" + name_of(font) + " " + size + " Tf\n<";
            for (; i < text.size() && codes[k][i].font == font; ++i) {
                unsigned code = codes[k][i].code;
                if (font >= 0) fonts_[font]->written(static_cast<int>(code), text[i]);
                append_hex(out, code, font >= 0 ? 4 : 2);
            }
            out += "> Tj\n";
        }
    }
    out += "ET\nQ\n";
    return out;
}

}  // namespace pdf
