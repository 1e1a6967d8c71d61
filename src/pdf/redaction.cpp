#include "pdf/redaction.h"

#include "pdf/area_redaction.h"
#include "pdf/content.h"
#include "pdf/image_refs.h"

namespace pdf {
namespace {

using OperatorWriter = void (*)(fz_context*, pdf_processor*);

// The buffer processor's own writer of BT; the same function for every such processor.
OperatorWriter write_BT = nullptr;

void write_BT_with_matrix(fz_context* ctx, pdf_processor* proc) {
    write_BT(ctx, proc);
    proc->op_Tm(ctx, proc, 1, 0, 0, 1, 0, 0);
}

// MuPDF 1.21 misplaces the text of a text object that follows one whose text a redaction
// removed entirely: the unsent position of the removed text is added to the next one. Each
// text object is made to begin with an explicit identity text matrix (what BT sets anyway),
// which makes every position absolute again. Plain C calls only: runs inside guarded.
void anchor_text_objects(fz_context* ctx, pdf_page* page) {
    fz_buffer* buf = fz_new_buffer(ctx, 4096);
    pdf_processor* proc = nullptr;
    pdf_obj* stream = nullptr;
    fz_var(proc);
    fz_var(stream);
    fz_try(ctx) {
        proc = pdf_new_buffer_processor(ctx, buf, 0);
        write_BT = proc->op_BT;
        proc->op_BT = write_BT_with_matrix;
        pdf_process_contents(ctx, proc, page->doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), nullptr);
        pdf_close_processor(ctx, proc);
        stream = pdf_add_stream(ctx, page->doc, buf, nullptr, 0);
        pdf_dict_put(ctx, page->obj, PDF_NAME(Contents), stream);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, stream);
        pdf_drop_processor(ctx, proc);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

// Carries out the page's redaction annotations: text removed, image pixels blanked, nothing
// drawn in black. Plain C calls only: runs inside guarded.
void redact_page(fz_context* ctx, pdf_page* page) {
    pdf_redact_options opts{};
    opts.black_boxes = 0;
    opts.image_method = PDF_REDACT_IMAGE_PIXELS;
    pdf_redact_page(ctx, page->doc, page, &opts);
}

// The areas of the page's own redaction annotations, which a redaction carries out with its
// rectangles (in user space, as they are stored).
void add_redaction_annotations(fz_context* ctx, pdf_page* page, std::vector<fz_quad>& quads) {
    std::vector<pdf_obj*> annots;
    pdf_annot* a = nullptr;
    guarded(ctx, [&] { a = pdf_first_annot(ctx, page); });
    while (a) {
        pdf_obj* obj = nullptr;
        guarded(ctx, [&] {
            if (pdf_annot_type(ctx, a) == PDF_ANNOT_REDACT) obj = pdf_annot_obj(ctx, a);
            a = pdf_next_annot(ctx, a);
        });
        if (obj) annots.push_back(obj);
    }
    for (pdf_obj* annot : annots) {
        int n = 0;
        fz_rect rect{};
        guarded(ctx, [&] {
            n = pdf_array_len(ctx, pdf_dict_get(ctx, annot, PDF_NAME(QuadPoints)));
            rect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
        });
        if (n == 0) quads.push_back(fz_quad_from_rect(rect));
        for (int i = 0; i + 8 <= n; i += 8) {
            fz_quad q{};
            guarded(ctx, [&] { q = pdf_to_quad(ctx, pdf_dict_get(ctx, annot, PDF_NAME(QuadPoints)), i); });
            quads.push_back(q);
        }
    }
}

pdf_page* pdf_of(const Page& page) {
    pdf_page* p = page.pdf();
    if (!p) throw Error("not a PDF page");
    return p;
}

}  // namespace

void anchor_text(const Page& page) {
    pdf_page* p = pdf_of(page);
    fz_context* ctx = page.ctx();
    guarded(ctx, [&] { anchor_text_objects(ctx, p); });
}

void redact_rects(const Page& page, const std::vector<fz_rect>& rects) {
    pdf_page* p = pdf_of(page);
    for (const fz_rect& rect : rects)
        if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0)) throw Error("redaction rectangle has no area");
    if (rects.empty()) return;
    fz_context* ctx = page.ctx();
    const fz_matrix to_user = page_to_user(page);
    RedactionAreas areas;
    for (const fz_rect& rect : rects) areas.quads.push_back(fz_transform_quad(fz_quad_from_rect(rect), to_user));
    add_redaction_annotations(ctx, p, areas.quads);
    for (const fz_quad& q : areas.quads) areas.rects.push_back(fz_rect_from_quad(q));
    guarded(ctx, [&] { filter_areas(ctx, p, areas); });
}

void paint_white(const Page& page, fz_rect rect) {
    fz_rect user = fz_transform_rect(rect, page_to_user(page));
    append_content(page, "1 1 1 rg " + pdf_number(user.x0) + " " + pdf_number(user.y0) + " " +
                             pdf_number(user.x1 - user.x0) + " " + pdf_number(user.y1 - user.y0) +
                             " re f\n");
}

void redact_rect(const Page& page, fz_rect rect) {
    pdf_page* p = pdf_of(page);
    if (!(rect.x1 > rect.x0 && rect.y1 > rect.y0)) throw Error("redaction rectangle has no area");
    anchor_text(page);
    fz_context* ctx = page.ctx();
    const RedactionImages images(page);
    guarded(ctx, [&] {
        pdf_annot* annot = pdf_create_annot(ctx, p, PDF_ANNOT_REDACT);
        fz_try(ctx) { pdf_set_annot_rect(ctx, annot, rect); }
        fz_always(ctx) { pdf_drop_annot(ctx, annot); }
        fz_catch(ctx) { fz_rethrow(ctx); }
        redact_page(ctx, p);
    });
    paint_white(page, rect);
}

}  // namespace pdf
