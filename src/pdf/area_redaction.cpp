#include "pdf/area_redaction.h"

#include <cstring>

// MuPDF 1.21 redacts through annotations: each glyph and image is tested against every
// redaction annotation, its quads read from the PDF array each time, and every form the page
// draws is filtered anew into a fresh copy, however far it lies from the areas. The filter
// here is MuPDF's content filter with the same glyph and image tests, run against plain arrays,
// and it leaves a form that lies away from every area as it is.

namespace pdf {
namespace {

// How far the box of a glyph that shows inside a form may reach outside the form's edge (the
// box is the font's, beyond the ink): a form drawn closer than this to an area is filtered, since
// such a glyph would go whole, its visible part with it. Papers set captions and text farther
// than this from their figures.
constexpr float kGlyphReach = 10;
// How deep q ... Q nesting is followed for the transform; beyond it every form is filtered.
constexpr int kDepth = 64;

bool touches(const RedactionAreas& areas, fz_rect area) {
    for (const fz_rect& r : areas.rects)
        if (!fz_is_empty_rect(fz_intersect_rect(r, area))) return true;
    return false;
}

// A glyph goes when its box, shrunk by a tenth each way, meets an area (as in MuPDF).
int remove_glyph(fz_context*, void* opaque, int*, int, fz_matrix trm, fz_matrix ctm, fz_rect bbox) {
    const auto* areas = static_cast<const RedactionAreas*>(opaque);
    bbox = fz_transform_rect(bbox, fz_concat(trm, ctm));
    const float w = bbox.x1 - bbox.x0;
    const float h = bbox.y1 - bbox.y0;
    bbox.x0 += w / 10;
    bbox.x1 -= w / 10;
    bbox.y0 += h / 10;
    bbox.y1 -= h / 10;
    for (const fz_rect& r : areas->rects)
        if (!fz_is_empty_rect(fz_intersect_rect(bbox, r))) return 1;
    return 0;
}

// The image's pixels under the quad made white (its mask's opaque), on a copy made at the first
// quad that meets it (MuPDF's own blanking).
fz_pixmap* blank_pixels(fz_context* ctx, fz_matrix ctm, fz_image* image, fz_pixmap* pixmap, fz_pixmap** pmask,
                        fz_quad q) {
    fz_pixmap* mask = *pmask;
    bool cloned = false;
    fz_var(pixmap);
    fz_var(mask);
    fz_var(cloned);
    if (!pixmap) {
        fz_pixmap* original = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        const int imagemask = image->imagemask;
        fz_try(ctx) {
            pixmap = fz_clone_pixmap(ctx, original);
            if (imagemask) fz_invert_pixmap_alpha(ctx, pixmap);
        }
        fz_always(ctx) { fz_drop_pixmap(ctx, original); }
        fz_catch(ctx) { fz_rethrow(ctx); }
        cloned = true;
    }
    if (!mask && image->mask) {
        fz_pixmap* original = fz_get_pixmap_from_image(ctx, image->mask, nullptr, nullptr, nullptr, nullptr);
        fz_try(ctx) {
            mask = fz_clone_pixmap(ctx, original);
            *pmask = mask;
        }
        fz_always(ctx) { fz_drop_pixmap(ctx, original); }
        fz_catch(ctx) {
            if (cloned) fz_drop_pixmap(ctx, pixmap);
            fz_rethrow(ctx);
        }
    }

    const int n = pixmap->n - pixmap->alpha;
    const int bpp = pixmap->n;
    const unsigned char white = fz_colorspace_is_subtractive(ctx, pixmap->colorspace) ? 0 : 255;
    fz_matrix inv_ctm = fz_post_scale(fz_invert_matrix(ctm), static_cast<float>(pixmap->w), static_cast<float>(pixmap->h));
    fz_irect r = fz_round_rect(fz_transform_rect(fz_rect_from_quad(q), inv_ctm));
    r.x0 = fz_clampi(r.x0, 0, pixmap->w);
    r.x1 = fz_clampi(r.x1, 0, pixmap->w);
    r.y1 = fz_clampi(pixmap->h - r.y1, 0, pixmap->h);
    r.y0 = fz_clampi(pixmap->h - r.y0, 0, pixmap->h);
    for (int y = r.y1; y < r.y0; ++y) {
        for (int x = r.x0; x < r.x1; ++x) {
            unsigned char* s = &pixmap->samples[static_cast<size_t>(y) * pixmap->stride + static_cast<size_t>(x) * bpp];
            int k = 0;
            for (; k < n; ++k) s[k] = white;
            if (pixmap->alpha) s[k] = 255;
        }
    }
    if (mask) {
        inv_ctm = fz_post_scale(fz_invert_matrix(ctm), static_cast<float>(mask->w), static_cast<float>(mask->h));
        r = fz_round_rect(fz_transform_rect(fz_rect_from_quad(q), inv_ctm));
        r.x0 = fz_clampi(r.x0, 0, mask->w);
        r.x1 = fz_clampi(r.x1, 0, mask->w);
        r.y1 = fz_clampi(mask->h - r.y1, 0, mask->h);
        r.y0 = fz_clampi(mask->h - r.y0, 0, mask->h);
        for (int y = r.y1; y < r.y0; ++y)
            std::memset(&mask->samples[static_cast<size_t>(y) * mask->stride + static_cast<size_t>(r.x0)], 0xff,
                        static_cast<size_t>(r.x1 - r.x0));
    }
    return pixmap;
}

// An image inside an area goes; one that meets areas has their pixels blanked (as in MuPDF).
fz_image* redact_image(fz_context* ctx, void* opaque, fz_matrix ctm, const char* name, fz_image* image) {
    const auto* areas = static_cast<const RedactionAreas*>(opaque);
    const fz_quad area = fz_transform_quad(fz_quad_from_rect(fz_unit_rect), ctm);
    const size_t count = areas->quads.size();
    const fz_quad* quads = areas->quads.data();
    for (size_t i = 0; i < count; ++i)
        if (fz_is_quad_inside_quad(area, quads[i])) return nullptr;

    fz_pixmap* redacted = nullptr;
    fz_pixmap* mask = nullptr;
    fz_var(redacted);
    fz_var(mask);
    fz_try(ctx) {
        for (size_t i = 0; i < count; ++i)
            if (fz_is_quad_intersecting_quad(area, quads[i]))
                redacted = blank_pixels(ctx, ctm, image, redacted, &mask, quads[i]);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, redacted);
        fz_drop_pixmap(ctx, mask);
        fz_rethrow(ctx);
    }
    if (redacted) {
        const int imagemask = image->imagemask;
        fz_image* imask = fz_keep_image(ctx, image->mask);
        fz_image* result = nullptr;
        fz_var(imask);
        fz_var(result);
        fz_try(ctx) {
            if (mask) {
                fz_drop_image(ctx, imask);
                imask = nullptr;
                imask = fz_new_image_from_pixmap(ctx, mask, nullptr);
            }
            result = fz_new_image_from_pixmap(ctx, redacted, nullptr);
            result->imagemask = imagemask;
            result->mask = imask;
            imask = nullptr;
        }
        fz_always(ctx) {
            fz_drop_pixmap(ctx, redacted);
            fz_drop_pixmap(ctx, mask);
            fz_drop_image(ctx, imask);
        }
        fz_catch(ctx) { fz_rethrow(ctx); }
        return result;
    }
    // Left as it is. The content filter drops what it gets back for an inline image only: an
    // image XObject handed back with a reference of its own would outlive its document.
    return std::strcmp(name, "<inline>") == 0 ? fz_keep_image(ctx, image) : image;
}

// What the filter's operators are wrapped with: the transform, followed through q, Q and cm, to
// tell where a form is drawn; the explicit text matrix after BT.
struct Hooks {
    const RedactionAreas* areas;
    pdf_filter_options* options;
    pdf_obj* kept;  // names of the forms drawn as they are
    void (*q)(fz_context*, pdf_processor*);
    void (*Q)(fz_context*, pdf_processor*);
    void (*cm)(fz_context*, pdf_processor*, float, float, float, float, float, float);
    void (*BT)(fz_context*, pdf_processor*);
    void (*Do_form)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
    fz_matrix ctm;
    fz_matrix saved[kDepth];
    int depth;
    bool lost;  // nesting went past kDepth: the transform is no longer known
};

thread_local Hooks* hooks = nullptr;

void hooked_q(fz_context* ctx, pdf_processor* proc) {
    Hooks& h = *hooks;
    if (h.depth < kDepth) {
        h.saved[h.depth] = h.ctm;
    } else {
        h.lost = true;
    }
    ++h.depth;
    h.q(ctx, proc);
}

void hooked_Q(fz_context* ctx, pdf_processor* proc) {
    Hooks& h = *hooks;
    if (h.depth > 0 && --h.depth < kDepth) h.ctm = h.saved[h.depth];
    h.Q(ctx, proc);
}

void hooked_cm(fz_context* ctx, pdf_processor* proc, float a, float b, float c, float d, float e, float f) {
    Hooks& h = *hooks;
    h.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, f), h.ctm);
    h.cm(ctx, proc, a, b, c, d, e, f);
}

// The explicit identity text matrix after BT that anchor_text writes into the content (see
// there), handed to the filter directly.
void hooked_BT(fz_context* ctx, pdf_processor* proc) {
    hooks->BT(ctx, proc);
    proc->op_Tm(ctx, proc, 1, 0, 0, 1, 0, 0);
}

bool far_from_areas(fz_context* ctx, pdf_obj* form, fz_matrix ctm, const RedactionAreas& areas) {
    fz_rect bbox = pdf_dict_get_rect(ctx, form, PDF_NAME(BBox));
    if (fz_is_empty_rect(bbox) || fz_is_infinite_rect(bbox)) return false;
    bbox = fz_transform_rect(bbox, fz_concat(pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix)), ctm));
    return !touches(areas, fz_expand_rect(bbox, kGlyphReach));
}

// A form away from every area keeps its name and object: nothing in it can change.
void hooked_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* page_res) {
    Hooks& h = *hooks;
    if (h.lost || !name || !far_from_areas(ctx, form, h.ctm, *h.areas)) {
        h.Do_form(ctx, proc, name, form, page_res);
        return;
    }
    h.options->instance_forms = 0;
    h.Do_form(ctx, proc, name, form, page_res);
    h.options->instance_forms = 1;
    pdf_dict_puts(ctx, h.kept, name, PDF_TRUE);
}

void hook(pdf_processor* filter, Hooks& h) {
    h.q = filter->op_q;
    h.Q = filter->op_Q;
    h.cm = filter->op_cm;
    h.BT = filter->op_BT;
    h.Do_form = filter->op_Do_form;
    filter->op_q = hooked_q;
    filter->op_Q = hooked_Q;
    filter->op_cm = hooked_cm;
    filter->op_BT = hooked_BT;
    filter->op_Do_form = hooked_Do_form;
}

// The links and free-text annotations that touch an area go, and the page's redaction
// annotations (carried out with the areas) too, as MuPDF's redaction does.
void remove_annotations(fz_context* ctx, pdf_page* page, const RedactionAreas& areas) {
    pdf_obj* links = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
    for (int k = 0; k < pdf_array_len(ctx, links);) {
        pdf_obj* link = pdf_array_get(ctx, links, k);
        if (pdf_dict_get(ctx, link, PDF_NAME(Subtype)) == PDF_NAME(Link) &&
            touches(areas, pdf_dict_get_rect(ctx, link, PDF_NAME(Rect)))) {
            pdf_array_delete(ctx, links, k);
        } else {
            ++k;
        }
    }
    for (pdf_annot* annot = pdf_first_annot(ctx, page); annot;) {
        const bool gone = pdf_annot_type(ctx, annot) == PDF_ANNOT_REDACT ||
                          (pdf_annot_type(ctx, annot) == PDF_ANNOT_FREE_TEXT &&
                           touches(areas, pdf_dict_get_rect(ctx, pdf_annot_obj(ctx, annot), PDF_NAME(Rect))));
        if (gone) {
            pdf_delete_annot(ctx, page, annot);
            annot = pdf_first_annot(ctx, page);
        } else {
            annot = pdf_next_annot(ctx, annot);
        }
    }
}

}  // namespace

void filter_areas(fz_context* ctx, pdf_page* page, const RedactionAreas& areas) {
    pdf_document* doc = page->doc;
    pdf_filter_options options;
    std::memset(&options, 0, sizeof options);
    options.opaque = const_cast<RedactionAreas*>(&areas);
    options.text_filter = remove_glyph;
    options.image_filter = redact_image;
    options.instance_forms = 1;  // a form near an area is filtered into a copy of its own
    options.sanitize = 1;
    options.ascii = 1;

    pdf_obj* contents = pdf_page_contents(ctx, page);
    pdf_obj* old_res = pdf_page_resources(ctx, page);
    pdf_obj* parents = pdf_dict_get(ctx, page->obj, PDF_NAME(StructParents));
    const int struct_parents = pdf_is_number(ctx, parents) ? pdf_to_int(ctx, parents) : -1;

    Hooks h{};
    h.areas = &areas;
    h.options = &options;
    h.ctm = fz_identity;
    fz_buffer* buf = nullptr;
    pdf_processor* out = nullptr;
    pdf_processor* filter = nullptr;
    pdf_obj* new_res = nullptr;
    pdf_obj* kept = nullptr;
    fz_var(buf);
    fz_var(out);
    fz_var(filter);
    fz_var(new_res);
    fz_var(kept);
    fz_var(contents);
    fz_try(ctx) {
        buf = fz_new_buffer(ctx, 1024);
        out = pdf_new_buffer_processor(ctx, buf, options.ascii);
        new_res = pdf_new_dict(ctx, doc, 1);
        kept = pdf_new_dict(ctx, doc, 4);
        h.kept = kept;
        // The page's XObject names are taken before the filter makes up names of its own, so
        // that a form kept under its name cannot clash with a copy named anew.
        pdf_obj* old_xobjects = pdf_dict_get(ctx, old_res, PDF_NAME(XObject));
        if (pdf_is_dict(ctx, old_xobjects))
            pdf_dict_put_drop(ctx, new_res, PDF_NAME(XObject), pdf_copy_dict(ctx, old_xobjects));
        filter = pdf_new_filter_processor(ctx, doc, out, old_res, new_res, struct_parents, fz_identity, &options);
        hook(filter, h);
        hooks = &h;
        pdf_process_contents(ctx, filter, doc, old_res, contents, nullptr);
        pdf_close_processor(ctx, filter);
        pdf_close_processor(ctx, out);
        if (pdf_is_dict(ctx, old_xobjects)) {
            pdf_obj* new_xobjects = pdf_dict_get(ctx, new_res, PDF_NAME(XObject));
            for (int i = pdf_dict_len(ctx, old_xobjects) - 1; i >= 0; --i) {
                pdf_obj* key = pdf_dict_get_key(ctx, old_xobjects, i);
                if (!pdf_dict_get(ctx, kept, key)) pdf_dict_del(ctx, new_xobjects, key);
            }
        }
        // Always a new stream: the old one may be shared with other pages (a file whose pages
        // show the same content stores it once).
        contents = pdf_add_object_drop(ctx, doc, pdf_new_dict(ctx, doc, 1));
        pdf_dict_put_drop(ctx, page->obj, PDF_NAME(Contents), contents);
        pdf_update_stream(ctx, doc, contents, buf, 0);
        pdf_dict_put(ctx, page->obj, PDF_NAME(Resources), new_res);
        remove_annotations(ctx, page, areas);
    }
    fz_always(ctx) {
        hooks = nullptr;
        pdf_drop_processor(ctx, filter);
        pdf_drop_processor(ctx, out);
        pdf_drop_obj(ctx, new_res);
        pdf_drop_obj(ctx, kept);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace pdf
