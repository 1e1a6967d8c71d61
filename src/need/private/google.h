// Client of Google web translation, with the request token ("tk") that each request carries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace need::private_ {

// The mixing step of the token: applies each triple of `ops` (operator, shift direction, shift
// amount) to `a` with 32-bit wrap-around.
std::uint32_t RL(std::uint32_t a, std::string_view ops);

// The request token of a text given as UTF-16 code units, under the two numbers of the token key.
std::string TL(std::u16string_view text, std::uint32_t first_key, std::uint32_t second_key);

// Computes request tokens with the token key of the settings.
class Py4Js {
public:
    // Reads the token key; throws std::invalid_argument when the setting is not two whole
    // numbers joined by ".".
    Py4Js();
    // The request token of UTF-8 text (surrogates written in their three-byte form count as
    // UTF-16 units of their own).
    std::string getTk(const std::string& text) const;

private:
    std::uint32_t first_key_;
    std::uint32_t second_key_;
};

// Pauses `sleep_seconds`, then translates `content` into Simplified Chinese with one request.
// Throws ServiceError when the reply is not the expected array of segments.
std::string google_translate(const std::string& content, double sleep_seconds = 0.2);

}  // namespace need::private_
