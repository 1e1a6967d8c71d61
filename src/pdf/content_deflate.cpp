#include "pdf/content_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace pdf {
namespace {

constexpr size_t kBatchBytes = 8 << 20;

struct BufferDrop {
    fz_context* ctx;
    void operator()(fz_buffer* b) const { fz_drop_buffer(ctx, b); }
};

struct Stream {
    int num = 0;
    std::unique_ptr<fz_buffer, BufferDrop> plain;
    const unsigned char* data = nullptr;
    size_t size = 0;
    std::vector<unsigned char> packed;
    bool packed_ok = false;
};

// zlib only: runs on a worker thread.
void pack(Stream& s) noexcept {
    try {
        const uLong n = static_cast<uLong>(s.size);
        if (n != s.size) return;
        uLongf size = compressBound(n);
        s.packed.resize(size);
        if (compress(s.packed.data(), &size, s.data, n) != Z_OK) return;
        s.packed.resize(size);
        s.packed_ok = true;
    } catch (...) {
        // left for saving
    }
}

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

void deflate_page_contents(fz_context* ctx, pdf_document* doc) {
    const std::vector<int> nums = plain_contents(ctx, doc);
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    for (size_t first = 0; first < nums.size();) {
        // Streams are held twice only up to a bound, whatever the page count.
        std::vector<Stream> batch;
        size_t held = 0;
        for (; first < nums.size() && held < kBatchBytes; ++first) {
            Stream& s = batch.emplace_back();
            s.num = nums[first];
            fz_buffer* buf = nullptr;
            unsigned char* data = nullptr;
            size_t size = 0;
            guarded(ctx, [&] {
                buf = pdf_load_stream_number(ctx, doc, s.num);
                size = fz_buffer_storage(ctx, buf, &data);
            });
            s.plain = std::unique_ptr<fz_buffer, BufferDrop>(buf, BufferDrop{ctx});
            s.data = data;
            s.size = size;
            held += size;
        }
        // The largest first, so that no thread is left with a large one at the end.
        std::vector<Stream*> order;
        for (Stream& s : batch) order.push_back(&s);
        std::sort(order.begin(), order.end(), [](const Stream* a, const Stream* b) { return a->size > b->size; });

        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t k; (k = next++) < order.size();) pack(*order[k]);
        };
        std::vector<std::thread> pool;
        try {
            while (pool.size() + 1 < threads) pool.emplace_back(work);
        } catch (const std::system_error&) {
            // fewer helpers: this thread does the rest
        }
        work();
        for (std::thread& t : pool) t.join();

        for (const Stream& s : batch) {
            if (!s.packed_ok) continue;
            const unsigned char* data = s.packed.data();
            const size_t size = s.packed.size();
            const int num = s.num;
            guarded(ctx, [&] {
                fz_buffer* buf = fz_new_buffer_from_copied_data(ctx, data, size);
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
}

}  // namespace pdf
