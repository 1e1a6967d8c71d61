#include "need/private/full_stop_chunks.h"

#include "text/utf8.h"

#include <stdexcept>

namespace need::private_ {

std::vector<std::string> split_at_full_stops(std::string_view text, std::size_t window, std::size_t fallback,
                                             bool stop_ends_chunk) {
    if (window == 0 || fallback == 0 || fallback > window) throw std::invalid_argument("bad chunk sizes");
    const std::u32string all = text::to_u32(text);
    std::u32string_view rest(all);
    std::vector<std::string> chunks;
    while (rest.size() > window) {
        const std::size_t stop = rest.substr(0, window).rfind(U'.');
        std::size_t cut = fallback;
        if (stop != std::u32string_view::npos && stop > 0) cut = stop_ends_chunk ? stop + 1 : stop;
        chunks.push_back(text::to_utf8(rest.substr(0, cut)));
        rest.remove_prefix(cut);
    }
    chunks.push_back(text::to_utf8(rest));
    return chunks;
}

}  // namespace need::private_
