#include "pdf/box_font.h"

#include "pdf/content.h"
#include "pdf/to_unicode.h"

namespace pdf {
namespace {

constexpr int kCodesPerFont = 255;  // codes 1 to 255 of a simple font
// The glyph, in thousandths of the font size: an outlined rectangle filled with the text colour.
constexpr const char* kBoxGlyph = "750 0 100 0 650 700 d1\n100 0 550 700 re 150 50 450 600 re f*\n";

// Adds a stream holding bytes; plain C calls only.
pdf_obj* add_stream(fz_context* ctx, pdf_document* doc, const char* bytes, size_t size) {
    fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(bytes), size);
    pdf_obj* stream = nullptr;
    fz_try(ctx) { stream = pdf_add_stream(ctx, doc, buf, nullptr, 0); }
    fz_always(ctx) { fz_drop_buffer(ctx, buf); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    return stream;
}

}  // namespace

BoxFonts::~BoxFonts() {
    for (Font& f : fonts_) pdf_drop_obj(ctx_, f.ref);
}

BoxFonts::Code BoxFonts::code(char32_t c) {
    auto it = codes_.find(c);
    if (it != codes_.end()) return it->second;
    if (fonts_.empty() || fonts_.back().codes.size() == kCodesPerFont) fonts_.emplace_back();
    Code code{fonts_.size() - 1, static_cast<int>(fonts_.back().codes.size()) + 1};
    fonts_.back().codes.emplace(code.code, c);
    return codes_.emplace(c, code).first->second;
}

pdf_obj* BoxFonts::object(pdf_document* doc, size_t font) {
    Font& f = fonts_.at(font);
    if (!f.ref) {
        pdf_obj* ref = nullptr;
        guarded(ctx_, [&] {
            pdf_obj* dict = pdf_new_dict(ctx_, doc, 12);
            pdf_obj* glyph = nullptr;
            fz_var(glyph);
            fz_try(ctx_) {
                pdf_dict_put(ctx_, dict, PDF_NAME(Type), PDF_NAME(Font));
                pdf_dict_put(ctx_, dict, PDF_NAME(Subtype), PDF_NAME(Type3));
                pdf_dict_put_rect(ctx_, dict, PDF_NAME(FontBBox), fz_make_rect(100, 0, 650, 700));
                pdf_dict_put_matrix(ctx_, dict, PDF_NAME(FontMatrix), fz_make_matrix(0.001f, 0, 0, 0.001f, 0, 0));
                glyph = add_stream(ctx_, doc, kBoxGlyph, std::char_traits<char>::length(kBoxGlyph));
                pdf_obj* procs = pdf_dict_put_dict(ctx_, dict, PDF_NAME(CharProcs), 1);
                pdf_dict_puts(ctx_, procs, "box", glyph);
                pdf_dict_put_dict(ctx_, dict, PDF_NAME(Resources), 1);
                ref = pdf_add_object(ctx_, doc, dict);
            }
            fz_always(ctx_) {
                pdf_drop_obj(ctx_, glyph);
                pdf_drop_obj(ctx_, dict);
            }
            fz_catch(ctx_) { fz_rethrow(ctx_); }
        });
        f.ref = ref;
    }
    if (f.synced != f.codes.size()) sync(doc, f);
    return f.ref;
}

void BoxFonts::sync(pdf_document* doc, Font& f) {
    std::string cmap = to_unicode_cmap(f.codes, 1);
    const char* bytes = cmap.data();
    size_t size = cmap.size();
    int n = static_cast<int>(f.codes.size());
    pdf_obj* ref = f.ref;
    pdf_obj* to_unicode = nullptr;
    guarded(ctx_, [&] {
        pdf_dict_put_int(ctx_, ref, PDF_NAME(FirstChar), 1);
        pdf_dict_put_int(ctx_, ref, PDF_NAME(LastChar), n);
        pdf_obj* widths = pdf_dict_put_array(ctx_, ref, PDF_NAME(Widths), n);
        pdf_obj* encoding = pdf_dict_put_dict(ctx_, ref, PDF_NAME(Encoding), 2);
        pdf_dict_put(ctx_, encoding, PDF_NAME(Type), PDF_NAME(Encoding));
        pdf_obj* differences = pdf_dict_put_array(ctx_, encoding, PDF_NAME(Differences), n + 1);
        pdf_array_push_int(ctx_, differences, 1);
        for (int k = 0; k < n; ++k) {
            pdf_array_push_int(ctx_, widths, static_cast<int64_t>(kAdvance * 1000));
            pdf_array_push_name(ctx_, differences, "box");
        }
        to_unicode = pdf_dict_get(ctx_, ref, PDF_NAME(ToUnicode));
        if (!to_unicode) pdf_dict_put_drop(ctx_, ref, PDF_NAME(ToUnicode), add_stream(ctx_, doc, bytes, size));
    });
    if (to_unicode) replace_stream(ctx_, doc, to_unicode, cmap);
    f.synced = f.codes.size();
}

}  // namespace pdf
