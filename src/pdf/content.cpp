#include "pdf/content.h"

#include <cmath>
#include <cstdio>

namespace pdf {
namespace {

pdf_page* pdf_of(const Page& page) {
    pdf_page* p = page.pdf();
    if (!p) throw Error("not a PDF page");
    return p;
}

}  // namespace

fz_matrix page_to_user(const Page& page) {
    pdf_page* p = pdf_of(page);
    fz_matrix ctm{};
    guarded(page.ctx(), [&] { pdf_page_transform(page.ctx(), p, nullptr, &ctm); });
    return fz_invert_matrix(ctm);
}

void append_content(const Page& page, std::string_view operators) {
    pdf_page* p = pdf_of(page);
    fz_context* ctx = page.ctx();
    std::string tail = "Q\n";
    tail += operators;
    const char* data = tail.data();
    size_t size = tail.size();
    guarded(ctx, [&] {
        pdf_document* doc = p->doc;
        fz_buffer* head_buf = nullptr;
        fz_buffer* tail_buf = nullptr;
        pdf_obj* head = nullptr;
        pdf_obj* added = nullptr;
        pdf_obj* contents = nullptr;
        fz_var(head_buf);
        fz_var(tail_buf);
        fz_var(head);
        fz_var(added);
        fz_var(contents);
        fz_try(ctx) {
            head_buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>("q\n"), 2);
            tail_buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(data), size);
            head = pdf_add_stream(ctx, doc, head_buf, nullptr, 0);
            added = pdf_add_stream(ctx, doc, tail_buf, nullptr, 0);
            pdf_obj* old = pdf_dict_get(ctx, p->obj, PDF_NAME(Contents));
            contents = pdf_new_array(ctx, doc, 3);
            pdf_array_push(ctx, contents, head);
            if (pdf_is_array(ctx, old)) {
                int n = pdf_array_len(ctx, old);
                for (int k = 0; k < n; ++k) pdf_array_push(ctx, contents, pdf_array_get(ctx, old, k));
            } else if (pdf_is_stream(ctx, old)) {
                pdf_array_push(ctx, contents, old);
            }
            pdf_array_push(ctx, contents, added);
            pdf_dict_put(ctx, p->obj, PDF_NAME(Contents), contents);
        }
        fz_always(ctx) {
            pdf_drop_obj(ctx, contents);
            pdf_drop_obj(ctx, added);
            pdf_drop_obj(ctx, head);
            fz_drop_buffer(ctx, tail_buf);
            fz_drop_buffer(ctx, head_buf);
        }
        fz_catch(ctx) { fz_rethrow(ctx); }
    });
}

std::string add_font_resource(const Page& page, pdf_obj* font, const std::string& name) {
    pdf_page* p = pdf_of(page);
    fz_context* ctx = page.ctx();
    // Free name: the wanted one unless the page already uses it for something else.
    char chosen[64];
    std::snprintf(chosen, sizeof chosen, "%s", name.c_str());
    const char* base = name.c_str();
    guarded(ctx, [&] {
        pdf_obj* res = pdf_dict_get(ctx, p->obj, PDF_NAME(Resources));
        if (!res) {
            // Resources inherited from the page tree are copied, so the addition stays on this page.
            pdf_obj* inherited = pdf_dict_get_inheritable(ctx, p->obj, PDF_NAME(Resources));
            if (inherited) {
                pdf_dict_put_drop(ctx, p->obj, PDF_NAME(Resources), pdf_copy_dict(ctx, inherited));
            } else {
                pdf_dict_put_dict(ctx, p->obj, PDF_NAME(Resources), 2);
            }
            res = pdf_dict_get(ctx, p->obj, PDF_NAME(Resources));
        }
        pdf_obj* fonts = pdf_dict_get(ctx, res, PDF_NAME(Font));
        if (!pdf_is_dict(ctx, fonts)) fonts = pdf_dict_put_dict(ctx, res, PDF_NAME(Font), 2);
        for (int n = 1;; ++n) {
            pdf_obj* have = pdf_dict_gets(ctx, fonts, chosen);
            if (!have) {
                pdf_dict_puts(ctx, fonts, chosen, font);
                break;
            }
            if (!pdf_objcmp(ctx, have, font)) break;
            fz_snprintf(chosen, sizeof chosen, "%s%d", base, n);
        }
    });
    return chosen;
}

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

std::string pdf_number(double value) {
    if (std::fabs(value) < 0.00005) return "0";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace pdf
