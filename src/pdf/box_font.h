// Characters that no font has, drawn as an empty box so that the reader sees something stands
// there: Type 3 fonts of our own whose codes all draw the same box, with a ToUnicode map that
// copies each code out as the character it stands for.
#pragma once

#include "pdf/document.h"

#include <map>
#include <unordered_map>
#include <vector>

namespace pdf {

class BoxFonts {
public:
    // The box's advance and outline in units of the font size, y up from the baseline.
    static constexpr double kAdvance = 0.75;
    static fz_rect ink() { return {0.1f, 0.0f, 0.65f, 0.7f}; }

    struct Code {
        size_t font = 0;  // which of the box fonts
        int code = 0;     // the byte that stands for the character in it
    };

    explicit BoxFonts(fz_context* ctx) : ctx_(ctx) {}
    ~BoxFonts();
    BoxFonts(const BoxFonts&) = delete;
    BoxFonts& operator=(const BoxFonts&) = delete;

    // The code of the character, given at its first use.
    Code code(char32_t c);
    // The font's object in the document, its widths, encoding and ToUnicode map holding every
    // code given so far.
    pdf_obj* object(pdf_document* doc, size_t font);

private:
    struct Font {
        pdf_obj* ref = nullptr;
        std::map<int, char32_t> codes;
        size_t synced = 0;  // how many of the codes the object holds
    };
    void sync(pdf_document* doc, Font& font);

    fz_context* ctx_;
    std::vector<Font> fonts_;
    std::unordered_map<char32_t, Code> codes_;
};

}  // namespace pdf
