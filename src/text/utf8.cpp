#include "text/utf8.h"

#include <cstdint>
#include <cstring>

namespace text {
namespace {

enum class Surrogates { accept, reject };

// Decodes one code point at `i` and moves `i` past it; false when the bytes there are not a
// well-formed sequence (overlong forms, values past U+10FFFF and truncated sequences included).
bool decode_one(std::string_view s, std::size_t& i, char32_t& out, Surrogates surrogates) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF) return false;
    if (surrogates == Surrogates::reject && cp >= 0xD800 && cp <= 0xDFFF) return false;
    out = cp;
    i += extra + 1;
    return true;
}

}  // namespace

std::u32string to_u32(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (!decode_one(utf8, i, cp, Surrogates::accept))
            throw DecodeError("invalid UTF-8 at byte " + std::to_string(i));
        out.push_back(cp);
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            throw DecodeError("not a code point: " + std::to_string(static_cast<unsigned long>(cp)));
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        // Runs of ASCII (most of any English text) eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes.data() + i, 8);
            if (eight & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i < bytes.size() && !decode_one(bytes, i, cp, Surrogates::reject)) return false;
    }
    return true;
}

std::size_t length(std::string_view utf8) {
    std::size_t n = 0;
    char32_t cp = 0;
    for (std::size_t i = 0; i < utf8.size(); ++n)
        if (!decode_one(utf8, i, cp, Surrogates::accept))
            throw DecodeError("invalid UTF-8 at byte " + std::to_string(i));
    return n;
}

}  // namespace text
