#include "support/page_text.h"

#include "pdf/document.h"

#include <algorithm>
#include <cstdio>

namespace testing_support {

std::vector<PageChar> page_chars(const std::filesystem::path& path, int number, bool keep_ligatures) {
    auto doc = pdf::Document::open(path.string());
    auto page = doc.load_page(number);
    fz_context* ctx = doc.ctx();
    fz_stext_page* text = nullptr;
    fz_stext_options opts{};
    opts.flags = FZ_STEXT_PRESERVE_WHITESPACE | (keep_ligatures ? FZ_STEXT_PRESERVE_LIGATURES : 0);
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

namespace {

struct GlyphDevice {
    fz_device base;
    std::vector<DrawnGlyph>* out;
    bool failed;
};

void record_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
                 float, fz_color_params) {
    auto* self = reinterpret_cast<GlyphDevice*>(dev);
    for (const fz_text_span* span = text->head; span; span = span->next) {
        for (int k = 0; k < span->len; ++k) {
            const fz_text_item& item = span->items[k];
            if (item.gid < 0) continue;
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            // The outline's own box (MuPDF's glyph bounds are the font's box for large fonts).
            fz_rect ink = fz_empty_rect;
            if (fz_path* path = fz_outline_glyph(ctx, span->font, item.gid, fz_concat(trm, ctm))) {
                ink = fz_bound_path(ctx, path, nullptr, fz_identity);
                fz_drop_path(ctx, path);
            } else {
                ink = fz_transform_rect(fz_bound_glyph(ctx, span->font, item.gid, trm), ctm);
            }
            try {
                self->out->push_back({static_cast<char32_t>(item.ucs < 0 ? 0 : item.ucs), ink, fz_font_name(ctx, span->font)});
            } catch (...) {
                self->failed = true;
            }
        }
    }
}

}  // namespace

std::vector<DrawnGlyph> drawn_glyphs(const std::filesystem::path& path, int number) {
    auto doc = pdf::Document::open(path.string());
    auto page = doc.load_page(number);
    fz_context* ctx = doc.ctx();
    std::vector<DrawnGlyph> out;
    GlyphDevice* dev = nullptr;
    pdf::guarded(ctx, [&] {
        dev = fz_new_derived_device(ctx, GlyphDevice);
        dev->base.fill_text = record_text;
        dev->out = &out;
        dev->failed = false;
        fz_try(ctx) {
            fz_run_page(ctx, page.page(), &dev->base, fz_identity, nullptr);
            fz_close_device(ctx, &dev->base);
        }
        fz_always(ctx) { fz_drop_device(ctx, &dev->base); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
    return out;
}

int dark_pixels(const std::filesystem::path& path, int number, const fz_rect& rect) {
    auto doc = pdf::Document::open(path.string());
    auto page = doc.load_page(number);
    fz_context* ctx = doc.ctx();
    const float zoom = 4;
    fz_pixmap* pix = nullptr;
    pdf::guarded(ctx, [&] { pix = fz_new_pixmap_from_page(ctx, page.page(), fz_scale(zoom, zoom), fz_device_gray(ctx), 0); });
    fz_irect area = fz_round_rect(fz_transform_rect(rect, fz_scale(zoom, zoom)));
    int dark = 0;
    for (int y = std::max(area.y0, pix->y); y < std::min(area.y1, pix->y + pix->h); ++y) {
        for (int x = std::max(area.x0, pix->x); x < std::min(area.x1, pix->x + pix->w); ++x) {
            if (pix->samples[(y - pix->y) * pix->stride + (x - pix->x) * pix->n] < 128) ++dark;
        }
    }
    fz_drop_pixmap(ctx, pix);
    return dark;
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
