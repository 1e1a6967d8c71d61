// What MuPDF's text extraction finds on a page: each character with its box, for checks of
// where text stands after a page was changed.
#pragma once

#include <mupdf/fitz.h>

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct PageChar {
    char32_t c = 0;
    fz_rect box{};  // page coordinates, from the character's quad
    float size = 0;
    std::string font;
};

// The characters of one page (0-based) of a PDF file, in reading order; ligatures such as ﬁ
// are read as their letters unless kept.
std::vector<PageChar> page_chars(const std::filesystem::path& pdf, int page, bool keep_ligatures = false);

// A glyph as MuPDF draws it: the character it stands for (0 when none), the box of its
// outline in page coordinates (empty for a glyph that draws nothing), and its font's name.
struct DrawnGlyph {
    char32_t c = 0;
    fz_rect ink{};
    std::string font;
};

// The glyphs of visible text that one page (0-based) of a PDF file draws, in drawing order.
std::vector<DrawnGlyph> drawn_glyphs(const std::filesystem::path& pdf, int page);

// Number of pixels darker than mid-grey inside rect (page coordinates) when the page is
// rendered at 4 pixels a point.
int dark_pixels(const std::filesystem::path& pdf, int page, const fz_rect& rect);

// A line of ASCII text in Helvetica, its baseline starting at (x, y) in page coordinates.
struct TextSpot {
    double x = 0;
    double y = 0;
    std::string text;
    double size = 10;
};

// Writes a PDF whose pages (width w, height h) show the given lines of text.
void write_text_pdf(const std::filesystem::path& path, const std::vector<std::vector<TextSpot>>& pages,
                    double w = 595, double h = 842);

// The text of the characters whose centre lies in rect.
std::u32string text_in(const std::vector<PageChar>& chars, const fz_rect& rect);

// Whether a character is an ASCII letter.
bool is_latin_letter(char32_t c);
// Whether a character is a CJK ideograph.
bool is_han(char32_t c);

}  // namespace testing_support
