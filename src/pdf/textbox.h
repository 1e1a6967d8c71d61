// Setting text into a rectangle of a page in a TrueType font that is embedded in the document.
#pragma once

#include "pdf/document.h"
#include "pdf/line_break.h"

#include <string>
#include <string_view>
#include <map>
#include <unordered_map>
#include <vector>

namespace pdf {

enum class Align { left, center };

// Writes text boxes into the pages of one document. The font file is read at the first text
// box and embedded once for the document, as a CID font with a ToUnicode map so that the text
// can be searched and copied; characters that it has no glyph for are set in the standard
// Helvetica where that has them.
class Typesetter {
public:
    Typesetter(Document doc, std::string font_file);
    ~Typesetter();
    Typesetter(const Typesetter&) = delete;
    Typesetter& operator=(const Typesetter&) = delete;

    // Breaks text into lines that fit the rectangle's width (page coordinates) and writes them
    // from its top, line height fontsize × lineheight, left-aligned or centred. Returns the
    // height left over below the text; when that is negative nothing is written. Throws Error
    // for an empty text, a rectangle without area, or a font file that cannot be read.
    double insert_textbox(const Page& page, fz_rect rect, std::string_view text, double fontsize,
                          double lineheight = 1.2, Align align = Align::left);

    // Makes the embedded font hold only the glyphs written so far, with a ToUnicode map of
    // exactly the characters they were written for. Call before saving; the document is
    // complete (with the whole font) without it. Throws Error when the font cannot be subset.
    void finish();

private:
    struct Glyph {
        bool fallback = false;  // set in Helvetica rather than the font file
        int code = 0;           // glyph id in the font file, or the WinAnsi byte
        double advance = 0;     // in units of the font size
    };

    void load_fonts();
    void embed_fonts();
    const Glyph& glyph(char32_t c);
    std::string content(const Page& page, fz_rect rect, const std::vector<TextLine>& lines, double fontsize,
                        double lineheight, Align align);

    Document doc_;
    std::string font_file_;
    fz_buffer* font_data_ = nullptr;
    fz_font* font_ = nullptr;
    fz_font* helv_ = nullptr;
    pdf_obj* font_ref_ = nullptr;
    pdf_obj* helv_ref_ = nullptr;
    double ascender_ = 0;
    double descender_ = 0;
    std::unordered_map<char32_t, Glyph> glyphs_;
    std::map<int, char32_t> written_;  // glyph id -> the character it was first written for
};

}  // namespace pdf
