#include "translators/pieces.h"

#include "platform/clock.h"
#include "text/utf8.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace translators {

bool is_blank(const std::string& text) {
    const std::u32string s = text::to_u32(text);
    return std::all_of(s.begin(), s.end(), [](char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); });
}

std::vector<std::string> cut_into_pieces(const std::string& text, std::size_t limit) {
    std::u32string rest = text::to_u32(text);
    std::vector<std::string> pieces;
    while (rest.size() > limit) {
        const std::size_t dot = rest.rfind(U'.', limit - 1);
        // The full stop stays with its sentence.
        const std::size_t cut = dot == std::u32string::npos ? limit : dot + 1;
        pieces.push_back(text::to_utf8(std::u32string_view(rest).substr(0, cut)));
        rest.erase(0, cut);
    }
    pieces.push_back(text::to_utf8(rest));
    return pieces;
}

std::string translate_in_pieces(const std::string& text, std::size_t limit, double sleep_seconds,
                                const std::function<std::string(const std::string& piece)>& translate_one) {
    std::string result;
    if (is_blank(text)) return result;
    for (const std::string& piece : cut_into_pieces(text, limit)) {
        if (is_blank(piece)) continue;
        result += translate_one(piece);
        platform::sleep_seconds(sleep_seconds);
    }
    return result;
}

}  // namespace translators
