#include "pdf/text_blocks.h"

#include "text/utf8.h"

#include <cfloat>
#include <cstdio>
#include <memory>

namespace pdf {
namespace {

// UTF-8 of a character of the structured text; a value that is no character becomes U+FFFD.
void append_utf8(std::string& out, int c) {
    char32_t cp = c < 0 || c > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(c);
    out += text::to_utf8(std::u32string_view(&cp, 1));
}

// The advance of the character's glyph in the font, 0 when it has none; plain C calls only.
float glyph_advance(fz_context* ctx, fz_font* font, int c, int wmode) {
    float advance = 0;
    fz_var(advance);
    fz_try(ctx) {
        int glyph = fz_encode_character(ctx, font, c);
        if (glyph) advance = fz_advance_glyph(ctx, font, glyph, wmode);
    }
    fz_catch(ctx) { advance = 0; }
    return advance;
}

// A character's quad, remade from the font's ascender and descender when those make no sense
// (together less than one em), as PyMuPDF does before it measures blocks.
fz_quad char_quad(fz_context* ctx, const fz_stext_line* line, const fz_stext_char* ch) {
    if (line->wmode) return ch->quad;
    fz_font* font = ch->font;
    float asc = fz_font_ascender(ctx, font);
    float dsc = fz_font_descender(ctx, font);
    float fsize = ch->size;
    float asc_dsc = asc - dsc + FLT_EPSILON;
    if (asc_dsc >= 1) return ch->quad;
    if (asc < 1e-3f) {
        dsc = -0.1f;
        asc = 0.9f;
        asc_dsc = 1.0f;
    }
    if (asc_dsc < 1) {
        dsc = dsc / asc_dsc;
        asc = asc / asc_dsc;
    }
    asc_dsc = asc - dsc;
    asc = asc * fsize / asc_dsc;
    dsc = dsc * fsize / asc_dsc;

    float c = line->dir.x;
    float s = line->dir.y;
    fz_matrix trm1 = fz_make_matrix(c, -s, s, c, 0, 0);
    fz_matrix trm2 = fz_make_matrix(c, s, -s, c, 0, 0);
    if (c == -1) {
        trm1.d = 1;
        trm2.d = 1;
    }
    fz_matrix xlate1 = fz_make_matrix(1, 0, 0, 1, -ch->origin.x, -ch->origin.y);
    fz_matrix xlate2 = fz_make_matrix(1, 0, 0, 1, ch->origin.x, ch->origin.y);
    fz_quad quad = fz_transform_quad(ch->quad, xlate1);
    quad = fz_transform_quad(quad, trm1);
    if (c == 1 && quad.ul.y > 0) {
        quad.ul.y = asc;
        quad.ur.y = asc;
        quad.ll.y = dsc;
        quad.lr.y = dsc;
    } else {
        quad.ul.y = -asc;
        quad.ur.y = -asc;
        quad.ll.y = -dsc;
        quad.lr.y = -dsc;
    }
    if (quad.ll.x < 0) {
        quad.ll.x = 0;
        quad.ul.x = 0;
    }
    float cwidth = quad.lr.x - quad.ll.x;
    if (cwidth < FLT_EPSILON) {
        if (fz_encode_character(ctx, font, ch->c)) {
            quad.lr.x = quad.ll.x + glyph_advance(ctx, font, ch->c, line->wmode) * fsize;
            quad.ur.x = quad.lr.x;
        }
    }
    quad = fz_transform_quad(quad, trm2);
    return fz_transform_quad(quad, xlate2);
}

fz_rect char_bbox(fz_context* ctx, const fz_stext_line* line, const fz_stext_char* ch) {
    fz_rect r = fz_rect_from_quad(char_quad(ctx, line, ch));
    if (!line->wmode) return r;
    if (r.y1 < r.y0 + ch->size) r.y0 = r.y1 - ch->size;
    return r;
}

// The blocks of a structured text page: block rectangles are the union of the characters that
// lie wholly on the page; image blocks describe the image.
void collect(fz_context* ctx, fz_stext_page* tpage, std::vector<TextBlock>& out) {
    fz_rect page_rect = tpage->mediabox;
    int number = 0;
    for (fz_stext_block* block = tpage->first_block; block; block = block->next, ++number) {
        fz_rect block_rect = fz_empty_rect;
        std::string text;
        if (block->type == FZ_STEXT_BLOCK_TEXT) {
            int last_char = 0;
            for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
                fz_rect line_rect = fz_empty_rect;
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                    fz_rect cbox = char_bbox(ctx, line, ch);
                    if (!fz_contains_rect(page_rect, cbox) && !fz_is_infinite_rect(page_rect))
                        continue;
                    append_utf8(text, ch->c);
                    last_char = ch->c;
                    line_rect = fz_union_rect(line_rect, cbox);
                }
                if (last_char != 10 && !fz_is_empty_rect(line_rect)) text += '\n';
                block_rect = fz_union_rect(block_rect, line_rect);
            }
        } else if (fz_contains_rect(page_rect, block->bbox) || fz_is_infinite_rect(page_rect)) {
            fz_image* img = block->u.i.image;
            char buf[200];
            std::snprintf(buf, sizeof buf, "<image: %s, width: %d, height: %d, bpc: %d>",
                          fz_colorspace_name(ctx, img->colorspace), img->w, img->h, img->bpc);
            text = buf;
            block_rect = fz_union_rect(block_rect, block->bbox);
        }
        if (fz_is_empty_rect(block_rect)) continue;
        out.push_back(TextBlock{block_rect.x0, block_rect.y0, block_rect.x1, block_rect.y1,
                                std::move(text), number, block->type});
    }
}

}  // namespace

TextBlocksReader::TextBlocksReader(fz_context* ctx, fz_rect page_rect) : ctx_(ctx) {
    guarded(ctx, [&] { page_ = fz_new_stext_page(ctx, page_rect); });
    fz_stext_options options{};
    options.flags = FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_PRESERVE_IMAGES;
    try {
        guarded(ctx, [&] { dev_ = fz_new_stext_device(ctx, page_, &options); });
    } catch (...) {
        fz_drop_stext_page(ctx, page_);
        throw;
    }
}

TextBlocksReader::~TextBlocksReader() {
    fz_drop_device(ctx_, dev_);
    fz_drop_stext_page(ctx_, page_);
}

fz_device* TextBlocksReader::device() const { return dev_; }

std::vector<TextBlock> TextBlocksReader::result() const {
    std::vector<TextBlock> blocks;
    collect(ctx_, page_, blocks);
    return blocks;
}

std::vector<TextBlock> text_blocks(const Page& page) {
    TextBlocksReader reader(page.ctx(), page.unrotated_bounds());
    page.run(reader.device());
    return reader.result();
}

}  // namespace pdf
