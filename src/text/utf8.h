// UTF-8 text and code points: lengths and cut positions of texts count code points.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace text {

struct DecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The code points of UTF-8 text; throws DecodeError on invalid UTF-8. Surrogate code points
// encoded as three bytes (as to_utf8 writes them) decode to themselves.
std::u32string to_u32(std::string_view utf8);
// UTF-8 of code points; a lone surrogate is written as its three-byte form; throws DecodeError
// for a value past U+10FFFF.
std::string to_utf8(std::u32string_view text);
// Whether the bytes are valid UTF-8 (surrogates excluded).
bool is_valid_utf8(std::string_view bytes);
// Number of code points of UTF-8 text; throws DecodeError on invalid UTF-8.
std::size_t length(std::string_view utf8);

}  // namespace text
