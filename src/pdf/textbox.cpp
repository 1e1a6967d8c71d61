#include "pdf/textbox.h"

#include "pdf/content.h"
#include "pdf/font_subset.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace pdf {
namespace {

constexpr const char* kFontName = "fang";
constexpr const char* kFallbackName = "helv";

void append_hex(std::string& out, unsigned value, int digits) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    out += buf;
}

// A ToUnicode CMap that maps each glyph id to the character it was written for.
std::string to_unicode_cmap(const std::map<int, char32_t>& written) {
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<int, char32_t>> entries;
    for (const auto& [gid, c] : written) {
        if (gid != 0) entries.emplace_back(gid, c);  // the missing-glyph box stands for no character
    }
    for (size_t start = 0; start < entries.size(); start += 100) {
        size_t end = std::min(entries.size(), start + 100);
        out += std::to_string(end - start) + " beginbfchar\n";
        for (size_t k = start; k < end; ++k) {
            out += "<";
            append_hex(out, static_cast<unsigned>(entries[k].first), 4);
            out += "> <";
            char32_t c = entries[k].second;
            if (c >= 0x10000) {
                append_hex(out, 0xD800 + ((c - 0x10000) >> 10), 4);
                append_hex(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 4);
            } else {
                append_hex(out, static_cast<unsigned>(c), 4);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

// Replaces the data of a stream object with bytes, uncompressed (saving compresses it).
void replace_stream(fz_context* ctx, pdf_document* doc, pdf_obj* stream, const std::string& bytes) {
    const char* data = bytes.data();
    size_t size = bytes.size();
    guarded(ctx, [&] {
        fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data), size);
        fz_try(ctx) { pdf_update_stream(ctx, doc, stream, buf, 0); }
        fz_always(ctx) { fz_drop_buffer(ctx, buf); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
}

}  // namespace

Typesetter::Typesetter(Document doc, std::string font_file) : doc_(std::move(doc)), font_file_(std::move(font_file)) {}

Typesetter::~Typesetter() {
    fz_context* ctx = doc_.ctx();
    pdf_drop_obj(ctx, helv_ref_);
    pdf_drop_obj(ctx, font_ref_);
    fz_drop_font(ctx, helv_);
    fz_drop_font(ctx, font_);
    fz_drop_buffer(ctx, font_data_);
}

void Typesetter::load_fonts() {
    if (font_) return;
    fz_context* ctx = doc_.ctx();
    const char* path = font_file_.c_str();
    fz_buffer* data = nullptr;
    fz_font* font = nullptr;
    try {
        guarded(ctx, [&] {
            data = fz_read_file(ctx, path);
            fz_try(ctx) { font = fz_new_font_from_buffer(ctx, nullptr, data, 0, 0); }
            fz_catch(ctx) {
                fz_drop_buffer(ctx, data);
                fz_rethrow(ctx);
            }
        });
    } catch (const Error& e) {
        throw Error("cannot load font file " + font_file_ + ": " + e.what());
    }
    font_data_ = data;
    font_ = font;
    guarded(ctx, [&] {
        helv_ = fz_new_base14_font(ctx, "Helvetica");
        // Lines are spaced for the taller of the two fonts, so no glyph reaches out of the box.
        ascender_ = std::max(fz_font_ascender(ctx, font_), fz_font_ascender(ctx, helv_));
        descender_ = std::min(fz_font_descender(ctx, font_), fz_font_descender(ctx, helv_));
    });
}

void Typesetter::embed_fonts() {
    if (font_ref_) return;
    pdf_document* doc = doc_.pdf();
    if (!doc) throw Error("not a PDF document");
    fz_context* ctx = doc_.ctx();
    fz_font* helv = helv_;
    pdf_obj* font_ref = nullptr;
    pdf_obj* helv_ref = nullptr;
    guarded(ctx, [&] {
        fz_var(helv_ref);
        font_ref = pdf_add_cid_font(ctx, doc, font_);
        fz_try(ctx) {
            // The standard Helvetica needs no embedding; the widths are those MuPDF measures with.
            pdf_obj* dict = pdf_new_dict(ctx, doc, 6);
            fz_try(ctx) {
                pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Font));
                pdf_dict_put(ctx, dict, PDF_NAME(Subtype), PDF_NAME(Type1));
                pdf_dict_put_name(ctx, dict, PDF_NAME(BaseFont), "Helvetica");
                pdf_dict_put(ctx, dict, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
                pdf_dict_put_int(ctx, dict, PDF_NAME(FirstChar), 32);
                pdf_dict_put_int(ctx, dict, PDF_NAME(LastChar), 255);
                pdf_obj* widths = pdf_dict_put_array(ctx, dict, PDF_NAME(Widths), 224);
                for (int b = 32; b < 256; ++b) {
                    int u = fz_unicode_from_windows_1252[b];
                    int gid = u ? fz_encode_character(ctx, helv, u) : 0;
                    pdf_array_push_int(ctx, widths, gid ? (int)(fz_advance_glyph(ctx, helv, gid, 0) * 1000 + 0.5) : 0);
                }
                helv_ref = pdf_add_object(ctx, doc, dict);
            }
            fz_always(ctx) { pdf_drop_obj(ctx, dict); }
            fz_catch(ctx) { fz_rethrow(ctx); }
        }
        fz_catch(ctx) {
            pdf_drop_obj(ctx, font_ref);
            fz_rethrow(ctx);
        }
    });
    font_ref_ = font_ref;
    helv_ref_ = helv_ref;
}

const Typesetter::Glyph& Typesetter::glyph(char32_t c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    fz_context* ctx = doc_.ctx();
    Glyph g;
    int uc = static_cast<int>(c);
    guarded(ctx, [&] {
        int gid = fz_encode_character(ctx, font_, uc);
        int ansi = uc >= 0x20 ? fz_windows_1252_from_unicode(uc) : -1;
        if (gid == 0 && ansi > 0) {
            g.fallback = true;
            g.code = ansi;
            g.advance = fz_advance_glyph(ctx, helv_, fz_encode_character(ctx, helv_, uc), 0);
        } else {
            g.code = gid;
            g.advance = fz_advance_glyph(ctx, font_, gid, 0);
        }
    });
    return glyphs_.emplace(c, g).first->second;
}

void Typesetter::finish() {
    if (!font_ref_ || written_.empty()) return;
    fz_context* ctx = doc_.ctx();
    pdf_document* doc = doc_.pdf();

    std::set<int> glyph_ids;
    std::set<char32_t> unicodes;
    for (const auto& [gid, c] : written_) {
        glyph_ids.insert(gid);
        unicodes.insert(c);
    }
    unsigned char* data = nullptr;
    size_t size = 0;
    guarded(ctx, [&] { size = fz_buffer_storage(ctx, font_data_, &data); });
    std::string subset = subset_truetype(std::string_view(reinterpret_cast<const char*>(data), size), glyph_ids, unicodes);

    pdf_obj* to_unicode = nullptr;
    pdf_obj* font_file = nullptr;
    guarded(ctx, [&] {
        to_unicode = pdf_dict_get(ctx, font_ref_, PDF_NAME(ToUnicode));
        pdf_obj* cid_font = pdf_array_get(ctx, pdf_dict_get(ctx, font_ref_, PDF_NAME(DescendantFonts)), 0);
        font_file = pdf_dict_get(ctx, pdf_dict_get(ctx, cid_font, PDF_NAME(FontDescriptor)), PDF_NAME(FontFile2));
    });
    if (!to_unicode || !font_file) throw Error("the embedded font is not as written");
    replace_stream(ctx, doc, to_unicode, to_unicode_cmap(written_));
    replace_stream(ctx, doc, font_file, subset);
    guarded(ctx, [&] { pdf_dict_put_int(ctx, font_file, PDF_NAME(Length1), static_cast<int64_t>(subset.size())); });
}

double Typesetter::insert_textbox(const Page& page, fz_rect rect, std::string_view text, double fontsize,
                                  double lineheight, Align align) {
    if (text.empty()) throw Error("no text to insert");
    double width = rect.x1 - rect.x0;
    double height = rect.y1 - rect.y0;
    if (!(width > 0 && height > 0)) throw Error("text rectangle has no area");
    if (!(fontsize > 0)) throw Error("font size must be positive");
    load_fonts();

    std::u32string chars = text::to_u32(text);
    auto lines = break_lines(chars, width / fontsize, [&](char32_t c) { return glyph(c).advance; });
    if (!lines) return -fontsize;  // a single character wider than the rectangle

    double needed = (lines->size() - 1) * fontsize * lineheight + fontsize * (ascender_ - descender_);
    double left = height - needed;
    if (left < 0) return left;

    embed_fonts();
    append_content(page, content(page, rect, *lines, fontsize, lineheight, align));
    return left;
}

std::string Typesetter::content(const Page& page, fz_rect rect, const std::vector<TextLine>& lines, double fontsize,
                                double lineheight, Align align) {
    std::string font_name = add_font_resource(page, font_ref_, kFontName);
    std::string fallback_name;
    fz_matrix to_user = page_to_user(page);
    std::string size = pdf_number(fontsize);

    std::string out = "q\nBT\n0 g\n";
    int current = -1;  // 0: the font file, 1: Helvetica
    for (size_t k = 0; k < lines.size(); ++k) {
        const TextLine& line = lines[k];
        if (line.text.empty()) continue;
        double x = rect.x0;
        if (align == Align::center) x += (rect.x1 - rect.x0 - line.width * fontsize) / 2;
        double y = rect.y0 + fontsize * ascender_ + k * fontsize * lineheight;
        fz_matrix m = fz_concat(fz_make_matrix(1, 0, 0, -1, x, y), to_user);
        for (double v : {m.a, m.b, m.c, m.d, m.e, m.f}) out += pdf_number(v) + " ";
        out += "Tm\n";

        size_t i = 0;
        while (i < line.text.size()) {
            bool fallback = glyph(line.text[i]).fallback;
            int want = fallback ? 1 : 0;
            if (want != current) {
                if (fallback && fallback_name.empty()) fallback_name = add_font_resource(page, helv_ref_, kFallbackName);
                out += "/" + (fallback ? fallback_name : font_name) + " " + size + " Tf\n";
                current = want;
            }
            out += "<";
            for (; i < line.text.size() && glyph(line.text[i]).fallback == fallback; ++i) {
                int code = glyph(line.text[i]).code;
                if (!fallback) written_.emplace(code, line.text[i]);
                append_hex(out, static_cast<unsigned>(code), fallback ? 2 : 4);
            }
            out += "> Tj\n";
        }
    }
    out += "ET\nQ\n";
    return out;
}

}  // namespace pdf
