#include "layout/fonts.h"
#include "layout/glyph_names.h"
#include "layout/type1_encoding.h"
#include "text/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace layout {
namespace {

// Reading the dictionaries goes through MuPDF getters that may fail on a damaged file; each is
// guarded so that a failure becomes pdf::Error here, outside any MuPDF callback.
pdf_obj* get(fz_context* ctx, pdf_obj* dict, pdf_obj* key) {
    pdf_obj* v = nullptr;
    pdf::guarded(ctx, [&] { v = pdf_resolve_indirect(ctx, pdf_dict_get(ctx, dict, key)); });
    return v;
}

pdf_obj* at(fz_context* ctx, pdf_obj* array, int i) {
    pdf_obj* v = nullptr;
    pdf::guarded(ctx, [&] { v = pdf_resolve_indirect(ctx, pdf_array_get(ctx, array, i)); });
    return v;
}

int length(fz_context* ctx, pdf_obj* array) {
    int n = 0;
    pdf::guarded(ctx, [&] { n = pdf_is_array(ctx, array) ? pdf_array_len(ctx, array) : 0; });
    return n;
}

bool is_number(fz_context* ctx, pdf_obj* v) { return v && pdf_is_number(ctx, v); }
bool is_array(fz_context* ctx, pdf_obj* v) { return v && pdf_is_array(ctx, v); }
bool is_dict(fz_context* ctx, pdf_obj* v) { return v && pdf_is_dict(ctx, v); }
double number(fz_context* ctx, pdf_obj* v, double otherwise = 0) {
    return is_number(ctx, v) ? pdf_to_real(ctx, v) : otherwise;
}
std::string name(fz_context* ctx, pdf_obj* v) {
    return v && pdf_is_name(ctx, v) ? pdf_to_name(ctx, v) : std::string();
}

// A number of a font array: integers stay exact (character codes), reals are read as given.
double value(fz_context* ctx, pdf_obj* v) {
    if (pdf_is_int(ctx, v)) return static_cast<double>(pdf_to_int(ctx, v));
    return pdf_to_real(ctx, v);
}

// Character identifiers run from 0 to 65535; a run reaching past them is cut there.
constexpr long max_cid = 65535;

int clamp_cid(double v) { return static_cast<int>(std::clamp<double>(v, -1, max_cid + 1)); }

// Widths of a /W array: "c [w1 w2 ...]" and "c_first c_last w" runs.
void read_widths(fz_context* ctx, pdf_obj* w, std::unordered_map<int, double>& out) {
    std::vector<double> run;
    int n = length(ctx, w);
    for (int i = 0; i < n; ++i) {
        pdf_obj* v = at(ctx, w, i);
        if (is_array(ctx, v)) {
            if (!run.empty()) {
                int first = clamp_cid(run.back());
                int m = length(ctx, v);
                for (int k = 0; k < m && first + k <= max_cid; ++k)
                    if (first + k >= 0) out[first + k] = number(ctx, at(ctx, v, k));
                run.clear();
            }
        } else if (is_number(ctx, v)) {
            run.push_back(value(ctx, v));
            if (run.size() == 3) {
                for (int c = std::max(0, clamp_cid(run[0])); c <= std::min<int>(max_cid, clamp_cid(run[1])); ++c)
                    out[c] = run[2];
                run.clear();
            }
        }
    }
}

// Vertical metrics of a /W2 array: "c [w vx vy ...]" and "c_first c_last w vx vy" runs.
void read_widths2(fz_context* ctx, pdf_obj* w2, std::unordered_map<int, double>& widths,
                  std::unordered_map<int, std::pair<std::optional<double>, double>>& disps) {
    std::vector<double> run;
    int n = length(ctx, w2);
    for (int i = 0; i < n; ++i) {
        pdf_obj* v = at(ctx, w2, i);
        if (is_array(ctx, v)) {
            if (!run.empty()) {
                int first = clamp_cid(run.back());
                int m = length(ctx, v);
                for (int k = 0; k + 2 < m && first + k / 3 <= max_cid; k += 3) {
                    if (first + k / 3 < 0) continue;
                    widths[first + k / 3] = number(ctx, at(ctx, v, k));
                    disps[first + k / 3] = {number(ctx, at(ctx, v, k + 1)),
                                            number(ctx, at(ctx, v, k + 2))};
                }
                run.clear();
            }
        } else if (is_number(ctx, v)) {
            run.push_back(value(ctx, v));
            if (run.size() == 5) {
                for (int c = std::max(0, clamp_cid(run[0])); c <= std::min<int>(max_cid, clamp_cid(run[1])); ++c) {
                    widths[c] = run[2];
                    disps[c] = {run[3], run[4]};
                }
                run.clear();
            }
        }
    }
}

// The names for which the core font metrics replace the font's own widths and descriptor, with
// the core font standing for them and its descent.
struct CoreFont {
    const char* name;
    const char* core;
    double descent;
};
const CoreFont core_fonts[] = {
    {"Courier", "Courier", -194},
    {"Courier-Bold", "Courier-Bold", -194},
    {"Courier-BoldOblique", "Courier-BoldOblique", -194},
    {"Courier-Oblique", "Courier-Oblique", -194},
    {"Helvetica", "Helvetica", -207},
    {"Helvetica-Bold", "Helvetica-Bold", -207},
    {"Helvetica-BoldOblique", "Helvetica-BoldOblique", -207},
    {"Helvetica-Oblique", "Helvetica-Oblique", -207},
    {"Symbol", "Symbol", 0},
    {"Times-Bold", "Times-Bold", -217},
    {"Times-BoldItalic", "Times-BoldItalic", -217},
    {"Times-Italic", "Times-Italic", -217},
    {"Times-Roman", "Times-Roman", -217},
    {"ZapfDingbats", "ZapfDingbats", 0},
    {"Arial", "Helvetica", -207},
    {"Arial,Italic", "Helvetica-Oblique", -207},
    {"Arial,Bold", "Helvetica-Bold", -207},
    {"Arial,BoldItalic", "Helvetica-BoldOblique", -207},
    {"CourierNew", "Courier", -194},
    {"CourierNew,Italic", "Courier-Oblique", -194},
    {"CourierNew,Bold", "Courier-Bold", -194},
    {"CourierNew,BoldItalic", "Courier-BoldOblique", -194},
    {"TimesNewRoman", "Times-Roman", -217},
    {"TimesNewRoman,Italic", "Times-Italic", -217},
    {"TimesNewRoman,Bold", "Times-Bold", -217},
    {"TimesNewRoman,BoldItalic", "Times-BoldItalic", -217},
};

const CoreFont* find_core(const std::string& base) {
    for (const auto& c : core_fonts)
        if (base == c.name) return &c;
    return nullptr;
}

double descent_of(fz_context* ctx, pdf_obj* descriptor) {
    double d = number(ctx, get(ctx, descriptor, PDF_NAME(Descent)));
    return d > 0 ? -d : d;
}

// UTF-8 of a character from a font's tables; a value that is no character becomes U+FFFD.
void append_utf8(std::string& out, int c) {
    char32_t cp = c < 0 || c > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(c);
    out += text::to_utf8(std::u32string_view(&cp, 1));
}

struct BufferDrop {
    fz_context* ctx;
    void operator()(fz_buffer* b) const { fz_drop_buffer(ctx, b); }
};

// The advance of a character in a core font (em units), -1 when the font has no glyph for it.
float core_advance(fz_context* ctx, fz_font* font, int c) {
    float adv = -1;
    fz_var(adv);
    fz_try(ctx) {
        int gid = fz_encode_character(ctx, font, c);
        if (gid > 0) adv = fz_advance_glyph(ctx, font, gid, 0);
    }
    fz_catch(ctx) { adv = -1; }
    return adv;
}

}  // namespace

const FontMetrics& FontMetrics::fallback() {
    static const std::unique_ptr<FontMetrics> font = [] {
        auto f = std::make_unique<FontMetrics>();
        const auto& names = base_encoding("StandardEncoding");
        f->encoding_.resize(256);
        for (int i = 0; i < 256; ++i)
            if (names[i]) f->encoding_[i] = glyph_text(names[i]);
        return f;
    }();
    return *font;
}

void FontMetrics::read_encoding(pdf_obj* dict, pdf_obj* descriptor, bool type1) {
    fz_context* ctx = ctx_;
    encoding_.assign(256, std::nullopt);
    pdf_obj* enc = get(ctx, dict, PDF_NAME(Encoding));
    std::string base = "StandardEncoding";
    pdf_obj* differences = nullptr;
    if (is_dict(ctx, enc)) {
        pdf_obj* b = get(ctx, enc, PDF_NAME(BaseEncoding));
        if (b) base = name(ctx, b);
        differences = get(ctx, enc, PDF_NAME(Differences));
    } else if (enc) {
        base = name(ctx, enc);
    }
    const auto& names = base_encoding(base);
    for (int i = 0; i < 256; ++i)
        if (names[i]) encoding_[i] = glyph_text(names[i]);
    // Differences: a number sets the code, each name after it names the next code; a name that
    // says nothing leaves the base encoding's text.
    long long code = 0;  // wide enough to count on past the largest int the file may give
    int n = length(ctx, differences);
    for (int i = 0; i < n; ++i) {
        pdf_obj* v = at(ctx, differences, i);
        if (v && pdf_is_int(ctx, v)) {
            code = pdf_to_int(ctx, v);
        } else if (v && pdf_is_name(ctx, v)) {
            if (auto t = glyph_text(pdf_to_name(ctx, v)); t && code >= 0 && code < 256)
                encoding_[static_cast<std::size_t>(code)] = *t;
            ++code;
        }
    }
    if (enc || !type1) return;
    // A Type 1 program without an /Encoding of the font's own: the program's encoding decides.
    pdf_obj* file = nullptr;  // the reference: that is how a stream is known
    pdf::guarded(ctx, [&] { file = descriptor ? pdf_dict_get(ctx, descriptor, PDF_NAME(FontFile)) : nullptr; });
    if (!file || !pdf_is_stream(ctx, file)) return;
    double length1 = number(ctx, get(ctx, file, PDF_NAME(Length1)));
    fz_buffer* b = nullptr;
    pdf::guarded(ctx, [&] { b = pdf_load_stream(ctx, file); });
    std::unique_ptr<fz_buffer, BufferDrop> buf(b, BufferDrop{ctx});
    unsigned char* data = nullptr;
    std::size_t len = fz_buffer_storage(ctx, b, &data);
    std::size_t clear = length1 > 0 ? std::min<std::size_t>(len, static_cast<std::size_t>(std::min<double>(length1, len))) : 0;
    auto own = type1_encoding(std::string_view(reinterpret_cast<const char*>(data), clear));
    encoding_.assign(256, std::nullopt);
    for (auto& [c, t] : own)
        if (c >= 0 && c < 256) encoding_[c] = t;
}

FontMetrics::~FontMetrics() {
    if (desc_) pdf_drop_font(ctx_, desc_);
    if (to_unicode_) pdf_drop_cmap(ctx_, to_unicode_);
    if (core_) fz_drop_font(ctx_, core_);
}

std::unique_ptr<FontMetrics> FontMetrics::load(const pdf::Document& doc, pdf_obj* resources,
                                               pdf_obj* font) {
    fz_context* ctx = doc.ctx();
    auto m = std::make_unique<FontMetrics>();
    m->ctx_ = ctx;
    pdf_document* pdoc = doc.pdf();
    pdf_obj* dict = nullptr;
    pdf::guarded(ctx, [&] { dict = pdf_resolve_indirect(ctx, font); });
    std::string subtype = name(ctx, get(ctx, dict, PDF_NAME(Subtype)));
    if (subtype == "Type0") {
        // Character collections need MuPDF's font: its encoding CMap and Unicode tables.
        pdf::guarded(ctx, [&] { m->desc_ = pdf_load_font(ctx, pdoc, resources, dict); });
        m->to_unicode_ = m->desc_->to_unicode ? pdf_keep_cmap(ctx, m->desc_->to_unicode) : nullptr;
        pdf_obj* descendant = at(ctx, get(ctx, dict, PDF_NAME(DescendantFonts)), 0);
        pdf_obj* descriptor = get(ctx, descendant, PDF_NAME(FontDescriptor));
        m->multibyte_ = true;
        m->vertical_ = m->desc_->wmode != 0;
        m->descent_ = descent_of(ctx, descriptor) * 0.001;
        if (m->vertical_) {
            read_widths2(ctx, get(ctx, descendant, PDF_NAME(W2)), m->widths_, m->disps_);
            pdf_obj* dw2 = get(ctx, descendant, PDF_NAME(DW2));
            double vy = 880, w = -1000;
            if (length(ctx, dw2) >= 2) {
                vy = number(ctx, at(ctx, dw2, 0));
                w = number(ctx, at(ctx, dw2, 1));
            }
            m->default_disp_ = {std::nullopt, vy};
            m->default_width_ = w;
        } else {
            read_widths(ctx, get(ctx, descendant, PDF_NAME(W)), m->widths_);
            m->default_width_ = number(ctx, get(ctx, descendant, PDF_NAME(DW)), 1000);
        }
        return m;
    }

    // A simple font needs only its ToUnicode map, no font program.
    // (a stream is known by its reference, so this one is not resolved)
    pdf_obj* to_unicode = nullptr;
    pdf::guarded(ctx, [&] { to_unicode = pdf_dict_get(ctx, dict, PDF_NAME(ToUnicode)); });
    if (to_unicode && pdf_is_stream(ctx, to_unicode)) {
        try {
            pdf::guarded(ctx, [&] { m->to_unicode_ = pdf_load_embedded_cmap(ctx, pdoc, to_unicode); });
        } catch (const pdf::Error&) {
            m->to_unicode_ = nullptr;  // a damaged map maps nothing
        }
    }
    pdf_obj* descriptor = get(ctx, dict, PDF_NAME(FontDescriptor));
    std::string base = name(ctx, get(ctx, dict, PDF_NAME(BaseFont)));
    const CoreFont* core = subtype == "Type3" ? nullptr : find_core(base);
    m->read_encoding(dict, core ? nullptr : descriptor, subtype != "Type3");
    if (core) {
        // The core fonts' own metrics stand in for whatever the file says.
        pdf::guarded(ctx, [&] { m->core_ = fz_new_base14_font(ctx, core->core); });
        m->descent_ = core->descent * 0.001;
        return m;
    }
    int first = clamp_cid(number(ctx, get(ctx, dict, PDF_NAME(FirstChar))));
    pdf_obj* widths = get(ctx, dict, PDF_NAME(Widths));
    if (is_array(ctx, widths)) {
        int n = length(ctx, widths);
        for (int i = 0; i < n && first + i <= max_cid; ++i)
            if (first + i >= 0) m->widths_[first + i] = number(ctx, at(ctx, widths, i));
    } else {
        for (int i = 0; i < 256; ++i) m->widths_[first + i] = 0;
    }
    if (subtype == "Type3") {
        // Type 3 glyph space: scales come from the font matrix, the descent from the bbox.
        pdf_obj* bbox = is_dict(ctx, descriptor) ? get(ctx, descriptor, PDF_NAME(FontBBox))
                                                 : get(ctx, dict, PDF_NAME(FontBBox));
        pdf_obj* fm = get(ctx, dict, PDF_NAME(FontMatrix));
        double a = number(ctx, at(ctx, fm, 0)), b = number(ctx, at(ctx, fm, 1));
        double c = number(ctx, at(ctx, fm, 2)), d = number(ctx, at(ctx, fm, 3));
        m->hscale_ = a + c;
        double vscale = b + d;
        m->descent_ = number(ctx, at(ctx, bbox, 1)) * vscale;
        m->default_width_ = is_dict(ctx, descriptor)
                                ? number(ctx, get(ctx, descriptor, PDF_NAME(MissingWidth)))
                                : 0;
        return m;
    }
    m->descent_ = descent_of(ctx, descriptor) * 0.001;
    m->default_width_ = number(ctx, get(ctx, descriptor, PDF_NAME(MissingWidth)));
    return m;
}

double FontMetrics::char_width(int cid) const {
    if (core_) {
        auto t = unicode(cid);
        std::u32string chars = t ? text::to_u32(*t) : std::u32string();
        if (chars.size() != 1) return default_width_ * hscale_;
        char32_t c = chars[0];
        auto it = core_widths_.find(static_cast<int>(c));
        if (it == core_widths_.end()) {
            double w = default_width_;
            int uc = static_cast<int>(c);
            float adv = core_advance(ctx_, core_, uc);
            if (adv >= 0) w = std::round(adv * 1000);
            it = core_widths_.emplace(uc, w).first;
        }
        return it->second * hscale_;
    }
    auto it = widths_.find(cid);
    return (it != widths_.end() ? it->second : default_width_) * hscale_;
}

std::pair<std::optional<double>, double> FontMetrics::char_disp(int cid) const {
    auto it = disps_.find(cid);
    return it != disps_.end() ? it->second : default_disp_;
}

std::optional<std::string> FontMetrics::unicode(int cid) const {
    if (cid < 0) return std::nullopt;
    int u[8];
    if (to_unicode_) {
        int n = pdf_lookup_cmap_full(to_unicode_, static_cast<unsigned>(cid), u);
        if (n > 0) {
            std::string out;
            for (int i = 0; i < n && i < 8; ++i) append_utf8(out, u[i]);
            return out;
        }
    }
    if (!multibyte_) {
        if (static_cast<std::size_t>(cid) < encoding_.size()) return encoding_[cid];
        return std::nullopt;
    }
    // Character collections: MuPDF's own tables (the system's CMaps).
    if (desc_ && static_cast<std::size_t>(cid) < desc_->cid_to_ucs_len) {
        int c = desc_->cid_to_ucs[cid];
        if (c != 0 && c != 0xFFFD) {
            std::string out;
            append_utf8(out, c);
            return out;
        }
    }
    return std::nullopt;
}

std::string FontMetrics::text(int cid) const {
    auto t = unicode(cid);
    return t ? *t : "(cid:" + std::to_string(cid) + ")";
}

void FontMetrics::decode(const unsigned char* s, std::size_t len, std::vector<int>& cids) const {
    cids.clear();
    const unsigned char* end = s + len;
    if (!multibyte_ || !desc_ || !desc_->encoding) {
        for (; s < end; ++s) cids.push_back(*s);
        return;
    }
    while (s < end) {
        unsigned int code = 0;
        int n = pdf_decode_cmap(desc_->encoding, const_cast<unsigned char*>(s),
                                const_cast<unsigned char*>(end), &code);
        if (n <= 0) break;
        s += n;
        int cid = pdf_lookup_cmap(desc_->encoding, code);
        if (cid >= 0) cids.push_back(cid);
    }
}

const FontMetrics* FontCache::get(pdf_obj* resources, pdf_obj* font) {
    fz_context* ctx = doc_.ctx();
    int num = pdf_is_indirect(ctx, font) ? pdf_to_num(ctx, font) : 0;
    if (num > 0) {
        auto it = by_number_.find(num);
        if (it != by_number_.end()) return it->second.get();
    }
    std::unique_ptr<FontMetrics> m;
    try {
        m = FontMetrics::load(doc_, resources, font);
    } catch (const pdf::Error&) {
        m = nullptr;
    }
    const FontMetrics* result = m.get();
    if (num > 0)
        by_number_.emplace(num, std::move(m));
    else if (m)
        direct_.push_back(std::move(m));
    return result;
}

}  // namespace layout
