// Setting text into a rectangle of a page in TrueType fonts that are embedded in the document.
#pragma once

#include "pdf/box_font.h"
#include "pdf/document.h"
#include "pdf/embedded_font.h"
#include "pdf/line_break.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pdf {

enum class Align { left, center };

// Writes text boxes into the pages of one document. Each character is set in the font file
// when that has it, otherwise in the first fallback font that has it; each font is embedded
// once for the document, as a CID font with a ToUnicode map so that the text can be searched
// and copied. A character that no font has is drawn as a box and still copies out as itself.
class Typesetter {
public:
    // The fallback fonts are the system's (platform::fallback_font_files).
    Typesetter(Document doc, std::string font_file);
    Typesetter(Document doc, std::string font_file, std::vector<std::string> fallback_files);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // Breaks text into lines that fit the rectangle's width (page coordinates) and writes them
    // from its top, a line every fontsize × lineheight, left-aligned or centred. The text fits
    // when the outline of every glyph set lies inside the rectangle. Returns the height left
    // over below the text; when that is negative nothing is written. Throws Error for an empty
    // text, a rectangle without area, or a font file that cannot be read.
    double insert_textbox(const Page& page, fz_rect rect, std::string_view text, double fontsize,
                          double lineheight = 1.2, Align align = Align::left);

    // What insert_textbox would do, without writing anything: returns the same height left over
    // and sets reach to the union of the boxes that a redaction judges the glyphs by (each glyph's
    // advance wide, from its font's descender to its ascender), in page coordinates; empty when
    // nothing would be written. Throws as insert_textbox does.
    double fit(fz_rect rect, std::string_view text, double fontsize, double lineheight, Align align, fz_rect& reach);

    // Makes each embedded font hold only the glyphs written so far, with a ToUnicode map of
    // exactly the characters they were written for. Call before saving; the document is
    // complete (with whole fonts) without it. Throws Error when a font cannot be subset.
    void finish();

private:
    static constexpr int kBox = -1;  // Glyph::font of a character that no font has

    struct Glyph {
        int font = kBox;      // index into fonts_
        int gid = 0;          // glyph id in that font
        double advance = 0;   // in units of the font size
        fz_rect ink{};        // outline box in units of the font size, y up; empty for none
    };
    struct Layout {
        std::vector<TextLine> lines;
        std::vector<fz_point> origins;  // each line's baseline start; empty when nothing is written
        double left = 0;                // height left below the text, negative when it does not fit
    };
    Layout lay_out(fz_rect rect, std::string_view text, double fontsize, double lineheight, Align align);
    void load_font_file();
    size_t font_count();
    EmbeddedFont* font_at(size_t index);
    const Glyph& glyph(char32_t c);
    std::u32string settable(std::u32string_view text);
    double place(const std::vector<TextLine>& lines, fz_rect rect, double fontsize, double lineheight, Align align,
                 std::vector<fz_point>& origins);
    std::string content(const Page& page, const std::vector<TextLine>& lines, const std::vector<fz_point>& origins,
                        double fontsize);

    Document doc_;
    std::string font_file_;
    std::optional<std::vector<std::string>> fallback_files_;  // looked up at the first need
    std::vector<std::unique_ptr<EmbeddedFont>> fonts_;        // the font file, then the fallbacks; null: unreadable
    BoxFonts boxes_;
    std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace pdf
