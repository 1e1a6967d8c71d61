// Cutting long texts into request-sized chunks at full stops, as the Tencent clients do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace need::private_ {

// Cuts UTF-8 text into chunks; lengths count characters. While more than `window` characters
// are left, the last "." among the first `window` of them at a position p > 0 makes the cut:
// the chunk is the first p characters (p + 1 when `stop_ends_chunk`, so the "." closes it
// instead of opening the next one). With no such "." the chunk is the first `fallback`
// characters. What is left comes last, so an empty text gives one empty chunk.
std::vector<std::string> split_at_full_stops(std::string_view text, std::size_t window, std::size_t fallback,
                                             bool stop_ends_chunk);

}  // namespace need::private_
