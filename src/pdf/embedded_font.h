// One TrueType font file written into a document as a CID font whose codes are glyph ids, cut
// down at the end to the glyphs the document uses.
#pragma once

#include "pdf/document.h"

#include <map>
#include <string>

namespace pdf {

class EmbeddedFont {
public:
    // Reads the font file, whose bytes stay mapped for as long as the context lives; throws
    // Error when it cannot be read as a font.
    EmbeddedFont(Context& context, const std::string& file);
    ~EmbeddedFont();
    EmbeddedFont(const EmbeddedFont&) = delete;
    EmbeddedFont& operator=(const EmbeddedFont&) = delete;

    // The glyph id of the character, 0 when the font has none.
    int glyph_id(char32_t c) const;
    // The glyph's advance, in units of the font size.
    double advance(int gid) const;
    // The box of the glyph's outline in units of the font size, y up from the baseline; empty
    // for a glyph that draws nothing.
    fz_rect ink(int gid) const;
    // The font's ascender and descender in units of the font size, y up, as MuPDF reads them
    // (a redaction judges a glyph by the box between them).
    double ascender() const;
    double descender() const;

    // The font's object in the document, added with the whole font at the first call.
    pdf_obj* object(pdf_document* doc);
    // Notes that the glyph was written for the character (the first character counts).
    void written(int gid, char32_t c) { written_.emplace(gid, c); }

    // Makes the embedded font hold only the glyphs written so far, with widths and a ToUnicode
    // map of exactly those, under a subset name ("ABCDEF+Name"); the subset numbers its glyphs
    // anew and a CIDToGIDMap leads the page content's glyph ids to them. Throws Error when the
    // font cannot be subset; the document keeps the whole font then.
    void finish(pdf_document* doc);

private:
    fz_context* ctx_;
    std::string file_;
    fz_buffer* data_ = nullptr;
    fz_font* font_ = nullptr;
    pdf_obj* ref_ = nullptr;
    std::map<int, char32_t> written_;  // glyph id -> the character it was first written for
};

}  // namespace pdf
