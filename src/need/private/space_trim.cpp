#include "need/private/space_trim.h"

#include "text/utf8.h"

namespace need::private_ {

bool is_space(char32_t c) {
    // The separators (Zs, Zl, Zp) and the control characters that act as them.
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) return true;
    if (c >= 0x2000 && c <= 0x200A) return true;
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return false;
    }
}

std::string trim_space(std::string_view utf8) {
    const std::u32string all = text::to_u32(utf8);
    std::size_t begin = 0, end = all.size();
    while (begin < end && is_space(all[begin])) ++begin;
    while (end > begin && is_space(all[end - 1])) --end;
    return text::to_utf8(std::u32string_view(all).substr(begin, end - begin));
}

}  // namespace need::private_
