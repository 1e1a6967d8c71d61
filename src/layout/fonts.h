// Font metrics as the layout analysis sizes characters with them: widths from the font
// dictionary (or the core font metrics for the standard font names), the descent from the font
// descriptor, and the text of each character code.
#pragma once

#include "pdf/document.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace layout {

// What one font dictionary says about its characters.
class FontMetrics {
public:
    FontMetrics() = default;
    FontMetrics(const FontMetrics&) = delete;
    FontMetrics& operator=(const FontMetrics&) = delete;
    ~FontMetrics();

    // Reads the font dictionary (for a character collection with MuPDF's loaded font, for its
    // encoding and character tables); throws pdf::Error when MuPDF fails on it.
    static std::unique_ptr<FontMetrics> load(const pdf::Document& doc, pdf_obj* resources,
                                             pdf_obj* font);
    // The font that stands for a font name the page's resources do not have: no widths, the
    // standard encoding.
    static const FontMetrics& fallback();

    bool multibyte() const { return multibyte_; }
    bool vertical() const { return vertical_; }
    // Descent below the baseline per unit of font size (negative or zero).
    double descent() const { return descent_; }
    // Advance of a character code per unit of font size (before horizontal scaling).
    double char_width(int cid) const;
    // Vertical fonts: the displacement (vx, vy) of a code, vx absent when it is half the size.
    std::pair<std::optional<double>, double> char_disp(int cid) const;
    // The text of a code: its Unicode mapping, or "(cid:N)" when it has none.
    std::string text(int cid) const;
    // The character codes of a shown string, in order.
    void decode(const unsigned char* s, std::size_t len, std::vector<int>& cids) const;

private:
    fz_context* ctx_ = nullptr;
    pdf_font_desc* desc_ = nullptr;   // character collections: MuPDF's font, for its encoding
    pdf_cmap* to_unicode_ = nullptr;  // the font's ToUnicode map
    fz_font* core_ = nullptr;         // core font whose glyph advances stand for the AFM widths
    bool multibyte_ = false;
    bool vertical_ = false;
    double descent_ = 0;
    double hscale_ = 0.001;
    double default_width_ = 0;
    std::unordered_map<int, double> widths_;
    std::unordered_map<int, std::pair<std::optional<double>, double>> disps_;
    std::pair<std::optional<double>, double> default_disp_{std::nullopt, 0};
    // Simple fonts: the text of each code from the font's encoding and glyph names.
    std::vector<std::optional<std::string>> encoding_;
    mutable std::unordered_map<int, double> core_widths_;

    // The text of a code, or nothing when neither the ToUnicode map nor the encoding has one.
    std::optional<std::string> unicode(int cid) const;
    void read_encoding(pdf_obj* dict, pdf_obj* descriptor, bool type1);
};

// The fonts of one document, read once each (the same dictionary on many pages).
class FontCache {
public:
    explicit FontCache(const pdf::Document& doc) : doc_(doc) {}
    // The metrics of a font resource; null when MuPDF cannot read it.
    const FontMetrics* get(pdf_obj* resources, pdf_obj* font);

private:
    const pdf::Document& doc_;
    std::map<int, std::unique_ptr<FontMetrics>> by_number_;
    std::vector<std::unique_ptr<FontMetrics>> direct_;
};

}  // namespace layout
