#include "pdf/content_deflate.h"

#include <zlib.h>

#include <memory>
#include <unordered_set>
#include <vector>

namespace pdf {
namespace {

struct BufferDrop {
    fz_context* ctx;
    void operator()(fz_buffer* b) const { fz_drop_buffer(ctx, b); }
};

// The uncompressed content streams of the pages, each once.
std::vector<int> plain_contents(fz_context* ctx, pdf_document* doc) {
    int pages = 0;
    guarded(ctx, [&] { pages = pdf_count_pages(ctx, doc); });
    std::vector<int> nums;
    std::unordered_set<int> seen;
    for (int i = 0; i < pages; ++i) {
        int num = 0;
        guarded(ctx, [&] {
            pdf_obj* contents = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, i), PDF_NAME(Contents));
            if (pdf_is_stream(ctx, contents) && !pdf_dict_get(ctx, contents, PDF_NAME(Filter)))
                num = pdf_to_num(ctx, contents);
        });
        if (num > 0 && seen.insert(num).second) nums.push_back(num);
    }
    return nums;
}

}  // namespace

void deflate_page_contents(fz_context* ctx, pdf_document* doc, int level) {
    std::vector<unsigned char> packed;
    for (const int num : plain_contents(ctx, doc)) {
        fz_buffer* raw = nullptr;
        unsigned char* data = nullptr;
        size_t size = 0;
        guarded(ctx, [&] {
            raw = pdf_load_stream_number(ctx, doc, num);
            size = fz_buffer_storage(ctx, raw, &data);
        });
        const std::unique_ptr<fz_buffer, BufferDrop> plain(raw, BufferDrop{ctx});
        const uLong n = static_cast<uLong>(size);
        if (n != size) continue;
        uLongf packed_size = compressBound(n);
        packed.resize(packed_size);
        if (compress2(packed.data(), &packed_size, data, n, level) != Z_OK) continue;
        const unsigned char* out = packed.data();
        guarded(ctx, [&] {
            fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, out, packed_size);
            pdf_obj* obj = nullptr;
            fz_var(obj);
            fz_try(ctx) {
                obj = pdf_new_indirect(ctx, doc, num, 0);
                pdf_update_stream(ctx, doc, obj, buf, 1);
                pdf_dict_put(ctx, obj, PDF_NAME(Filter), PDF_NAME(FlateDecode));
            }
            fz_always(ctx) {
                pdf_drop_obj(ctx, obj);
                fz_drop_buffer(ctx, buf);
            }
            fz_catch(ctx) { fz_rethrow(ctx); }
        });
    }
}

}  // namespace pdf
