#include "support/page_text.h"

#include "pdf/document.h"

#include <cstdio>

namespace testing_support {

std::vector<PageChar> page_chars(const std::filesystem::path& path, int number) {
    auto doc = pdf::Document::open(path.string());
    auto page = doc.load_page(number);
    fz_context* ctx = doc.ctx();
    fz_stext_page* text = nullptr;
    fz_stext_options opts{};
    opts.flags = FZ_STEXT_PRESERVE_WHITESPACE;
    pdf::guarded(ctx, [&] { text = fz_new_stext_page_from_page(ctx, page.page(), &opts); });
    std::vector<PageChar> out;
    for (fz_stext_block* b = text->first_block; b; b = b->next) {
        if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
        for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
            for (fz_stext_char* ch = l->first_char; ch; ch = ch->next) {
                out.push_back({static_cast<char32_t>(ch->c), fz_rect_from_quad(ch->quad), ch->size,
                               fz_font_name(ctx, ch->font)});
            }
        }
    }
    fz_drop_stext_page(ctx, text);
    return out;
}

void write_text_pdf(const std::filesystem::path& path, const std::vector<std::vector<TextSpot>>& pages, double w,
                    double h) {
    auto doc = pdf::Document::create();
    fz_context* ctx = doc.ctx();
    pdf_document* pdoc = doc.pdf();
    for (const auto& spots : pages) {
        std::string ops;
        for (const auto& s : spots) {
            char head[128];
            std::snprintf(head, sizeof head, "BT /F1 %g Tf %g %g Td (", s.size, s.x, h - s.y);
            ops += head;
            for (char c : s.text) {
                if (c == '(' || c == ')' || c == '\\') ops += '\\';
                ops += c;
            }
            ops += ") Tj ET\n";
        }
        const char* data = ops.c_str();
        size_t size = ops.size();
        pdf::guarded(ctx, [&] {
            fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data), size);
            pdf_obj* res = pdf_new_dict(ctx, pdoc, 1);
            pdf_obj* fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 1);
            pdf_obj* f1 = pdf_dict_puts_dict(ctx, fonts, "F1", 4);
            pdf_dict_put(ctx, f1, PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(ctx, f1, PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(ctx, f1, PDF_NAME(BaseFont), "Helvetica");
            pdf_dict_put(ctx, f1, PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            pdf_obj* page = pdf_add_page(ctx, pdoc, fz_make_rect(0, 0, (float)w, (float)h), 0, res, buf);
            pdf_insert_page(ctx, pdoc, -1, page);
            pdf_drop_obj(ctx, page);
            pdf_drop_obj(ctx, res);
            fz_drop_buffer(ctx, buf);
        });
    }
    doc.save(path.string());
}

std::u32string text_in(const std::vector<PageChar>& chars, const fz_rect& rect) {
    std::u32string out;
    for (const auto& c : chars) {
        fz_point centre{(c.box.x0 + c.box.x1) / 2, (c.box.y0 + c.box.y1) / 2};
        if (fz_is_point_inside_rect(centre, rect)) out += c.c;
    }
    return out;
}

bool is_latin_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_han(char32_t c) { return c >= 0x4E00 && c <= 0x9FFF; }

}  // namespace testing_support
