#include "pdf/document.h"

#include "pdf/content_deflate.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace pdf {
namespace {
void quiet(void*, const char*) {}

// The pages the page tree of a PDF really holds, counted up to `limit`: a /Count is only a
// number in the file and may promise pages that are not there. Nodes are told apart as MuPDF
// does when it looks a page up; a node reached twice is walked once, so cycles end.
int tree_pages(fz_context* ctx, pdf_document* doc, int limit) {
    pdf_obj* root = nullptr;
    guarded(ctx, [&] { root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); });
    std::vector<pdf_obj*> nodes{root};
    std::unordered_set<int> walked;
    int pages = 0;
    while (!nodes.empty() && pages < limit) {
        pdf_obj* node = nodes.back();
        nodes.pop_back();
        const int num = pdf_to_num(ctx, node);
        if (num > 0 && !walked.insert(num).second) continue;
        int kids = 0;
        guarded(ctx, [&] { kids = pdf_array_len(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids))); });
        for (int i = 0; i < kids && pages < limit; ++i) {
            pdf_obj* kid = nullptr;
            bool inner = false;
            guarded(ctx, [&] {
                kid = pdf_array_get(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)), i);
                pdf_obj* type = pdf_dict_get(ctx, kid, PDF_NAME(Type));
                inner = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                             : pdf_dict_get(ctx, kid, PDF_NAME(Kids)) && !pdf_dict_get(ctx, kid, PDF_NAME(MediaBox));
            });
            if (inner)
                nodes.push_back(kid);
            else
                ++pages;
        }
    }
    return pages;
}

}  // namespace

Context::Context() : ctx_(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)) {
    if (!ctx_) throw Error("cannot create MuPDF context");
    fz_set_warning_callback(ctx_, quiet, nullptr);
    fz_set_error_callback(ctx_, quiet, nullptr);
    bool failed = false;
    fz_try(ctx_) { fz_register_document_handlers(ctx_); }
    fz_catch(ctx_) { failed = true; }
    if (failed) {
        fz_drop_context(ctx_);
        throw Error("cannot register document handlers");
    }
}

Context::~Context() { fz_drop_context(ctx_); }

Document::Document(std::shared_ptr<Context> ctx, fz_document* doc)
    : ctx_(ctx), doc_(doc, DocDrop{std::move(ctx)}) {}

Document Document::open(const std::string& path) {
    auto ctx = std::make_shared<Context>();
    fz_document* doc = nullptr;
    const char* p = path.c_str();
    guarded(ctx->get(), [&] { doc = fz_open_document(ctx->get(), p); });
    Document d(ctx, doc);
    if (fz_needs_password(ctx->get(), doc)) throw Error("document is encrypted");
    return d;
}

Document Document::create() {
    auto ctx = std::make_shared<Context>();
    pdf_document* doc = nullptr;
    guarded(ctx->get(), [&] { doc = pdf_create_document(ctx->get()); });
    return Document(ctx, &doc->super);
}

int Document::page_count() const {
    int n = 0;
    guarded(ctx(), [&] { n = fz_count_pages(ctx(), doc()); });
    if (n <= 0) return 0;
    if (pdf_document* p = pdf()) return tree_pages(ctx(), p, n);
    return n;
}

Page Document::load_page(int index) const {
    fz_page* page = nullptr;
    guarded(ctx(), [&] { page = fz_load_page(ctx(), doc(), index); });
    return Page(*this, page, index);
}

pdf_document* Document::pdf() const { return pdf_specifics(ctx(), doc()); }

namespace {

// The cleaning that saving does, without going into the resources of the pages' content (the
// annotations' appearances are cleaned whole, as saving would). Plain C calls only: runs inside
// guarded.
void clean_pages(fz_context* ctx, pdf_document* doc) {
    pdf_filter_options pages;
    std::memset(&pages, 0, sizeof pages);
    pages.sanitize = 1;
    pdf_filter_options annots = pages;
    annots.recurse = 1;
    const int n = pdf_count_pages(ctx, doc);
    for (int i = 0; i < n; ++i) {
        pdf_page* page = pdf_load_page(ctx, doc, i);
        fz_try(ctx) {
            pdf_filter_page_contents(ctx, doc, page, &pages);
            for (pdf_annot* annot = pdf_first_annot(ctx, page); annot; annot = pdf_next_annot(ctx, annot))
                pdf_filter_annot_contents(ctx, doc, annot, &annots);
        }
        fz_always(ctx) { fz_drop_page(ctx, &page->super); }
        fz_catch(ctx) { fz_rethrow(ctx); }
    }
}

}  // namespace

void Document::save(const std::string& path, const SaveOptions& options) const {
    pdf_document* p = pdf();
    if (!p) throw Error("not a PDF document");
    pdf_write_options opts = pdf_default_write_options;
    opts.do_garbage = options.garbage;
    opts.do_clean = options.clean ? 1 : 0;
    opts.do_sanitize = options.clean ? 1 : 0;
    opts.do_compress = options.deflate ? 1 : 0;
    opts.do_compress_images = options.deflate ? 1 : 0;
    opts.do_compress_fonts = options.deflate ? 1 : 0;
    if (options.clean && !options.clean_resources) {
        guarded(ctx(), [&] { clean_pages(ctx(), p); });
        opts.do_clean = 0;
        opts.do_sanitize = 0;
    }
    // Cleaning inside the save would undo this.
    if (opts.do_compress && !opts.do_clean && options.content_level != Z_DEFAULT_COMPRESSION)
        deflate_page_contents(ctx(), p, options.content_level);
    const char* out = path.c_str();
    guarded(ctx(), [&] { pdf_save_document(ctx(), p, out, &opts); });
}

Page::Page(Document doc, fz_page* page, int number)
    : doc_(std::move(doc)), ctx_(doc_.context()), page_(page, PageDrop{ctx_}), number_(number) {}

pdf_page* Page::pdf() const { return pdf_page_from_fz_page(ctx(), page()); }

fz_rect Page::bounds() const {
    fz_rect r{};
    guarded(ctx(), [&] { r = fz_bound_page(ctx(), page()); });
    return r;
}

fz_matrix Page::unrotated_transform() const {
    pdf_page* p = pdf();
    if (!p) return fz_identity;
    fz_rect box{};
    fz_matrix ctm{};
    guarded(ctx(), [&] { pdf_page_transform(ctx(), p, &box, &ctm); });
    if (ctm.b == 0 && ctm.c == 0 && ctm.a > 0 && ctm.d < 0) return fz_identity;
    // The page's own transform with the rotation left out, reached from the rotated one.
    float unit = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
    fz_matrix plain = fz_make_matrix(unit, 0, 0, -unit, -unit * box.x0, unit * box.y1);
    return fz_concat(fz_invert_matrix(ctm), plain);
}

void Page::run(fz_device* dev) const {
    fz_context* c = ctx();
    fz_page* p = page();
    fz_matrix transform = unrotated_transform();
    guarded(c, [&] {
        fz_run_page(c, p, dev, transform, nullptr);
        fz_close_device(c, dev);
    });
}

fz_rect Page::unrotated_bounds() const {
    return fz_transform_rect(bounds(), unrotated_transform());
}

}  // namespace pdf
