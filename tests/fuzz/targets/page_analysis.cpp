// A PDF through the whole page analysis, as page_blocks_dump runs it: the layout of every page,
// then the page blocks of each.
#include "layout/layout.h"
#include "need/tranpdf/page_blocks.h"
#include "scratch_file.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::scratch_file("input.pdf", data, size);
    try {
        const auto doc = pdf::Document::open(path.string());
        const std::vector<layout::LayoutPage> layouts = layout::analyse(doc);
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            try {
                need::tranpdf::analyse_page(doc.load_page(static_cast<int>(i)), layouts[i]);
            } catch (const std::exception&) {
                // A page that cannot be analysed fails alone.
            }
        }
    } catch (const pdf::Error&) {
        // A file that cannot be opened.
    }
    return 0;
}
