#include "pdf/to_unicode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pdf {
namespace {

void append_hex(std::string& out, unsigned value, int digits) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%0*X", digits, value);
    out += buf;
}

}  // namespace

std::string to_unicode_cmap(const std::map<int, char32_t>& codes, int code_bytes) {
    const int digits = 2 * code_bytes;
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n";
    out += code_bytes == 1 ? "<00> <FF>\n" : "<0000> <FFFF>\n";
    out += "endcodespacerange\n";
    std::vector<std::pair<int, char32_t>> entries(codes.begin(), codes.end());
    for (size_t start = 0; start < entries.size(); start += 100) {
        size_t end = std::min(entries.size(), start + 100);
        out += std::to_string(end - start) + " beginbfchar\n";
        for (size_t k = start; k < end; ++k) {
            out += "<";
            append_hex(out, static_cast<unsigned>(entries[k].first), digits);
            out += "> <";
            char32_t c = entries[k].second;
            if (c >= 0x10000) {
                append_hex(out, 0xD800 + ((c - 0x10000) >> 10), 4);
                append_hex(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 4);
            } else {
                append_hex(out, static_cast<unsigned>(c), 4);
            }
            out += ">\n";
        }
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

}  // namespace pdf
