#include "need/private/google.h"

#include "need/private/service_reply.h"
#include "platform/clock.h"
#include "platform/settings.h"
#include "text/utf8.h"

#include <charconv>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace need::private_ {
namespace {

// The two numbers of the token key, written "first.second".
std::pair<std::uint32_t, std::uint32_t> parse_token_key(std::string_view key) {
    auto number = [](std::string_view digits, std::uint32_t& value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
    };
    const auto dot = key.find('.');
    std::pair<std::uint32_t, std::uint32_t> numbers;
    if (dot == std::string_view::npos || !number(key.substr(0, dot), numbers.first) ||
        !number(key.substr(dot + 1), numbers.second)) {
        throw std::invalid_argument("the Google token key must be two whole numbers joined by \".\"");
    }
    return numbers;
}

// UTF-16 units of UTF-8 text; surrogates that the text holds on their own stay single units.
std::u16string to_utf16(const std::string& utf8) {
    std::u16string units;
    for (char32_t c : text::to_u32(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

// The bytes the token is made from: UTF-8 for well-formed text; a surrogate without its partner
// gives the three bytes of its own unit.
std::string token_bytes(std::u16string_view units) {
    std::string bytes;
    auto put = [&bytes](std::uint32_t b) { bytes.push_back(static_cast<char>(b)); };
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u < 0x80) {
            put(u);
        } else if (u < 0x800) {
            put(0xC0 | (u >> 6));
            put(0x80 | (u & 0x3F));
        } else if ((u & 0xFC00) == 0xD800 && i + 1 < units.size() && (units[i + 1] & 0xFC00) == 0xDC00) {
            const std::uint32_t c = 0x10000 + ((u & 0x3FF) << 10) + (units[++i] & 0x3FF);
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xE0 | (u >> 12));
            put(0x80 | ((u >> 6) & 0x3F));
            put(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

}  // namespace

std::uint32_t RL(std::uint32_t a, std::string_view ops) {
    for (std::size_t c = 0; c + 2 < ops.size(); c += 3) {
        const char amount = ops[c + 2];
        // Shift amounts count modulo 32, as in the script this token comes from.
        const unsigned shift = static_cast<unsigned>(amount >= 'a' ? amount - 87 : amount - '0') & 31U;
        const std::uint32_t shifted = ops[c + 1] == '+' ? a >> shift : a << shift;
        a = ops[c] == '+' ? a + shifted : a ^ shifted;
    }
    return a;
}

std::string TL(std::u16string_view text, std::uint32_t first_key, std::uint32_t second_key) {
    std::uint32_t a = first_key;
    for (unsigned char b : token_bytes(text)) a = RL(a + b, "+-a^+6");
    a = RL(a, "+-3^+b+-f");
    a ^= second_key;
    // Unsigned all along, so the modulo never sees a negative number.
    a %= 1000000;
    return std::to_string(a) + "." + std::to_string(a ^ first_key);
}

Py4Js::Py4Js() {
    std::tie(first_key_, second_key_) = parse_token_key(platform::settings().google_tkk);
}

std::string Py4Js::getTk(const std::string& text) const { return TL(to_utf16(text), first_key_, second_key_); }

std::string google_translate(const std::string& content, double sleep_seconds) {
    platform::sleep_seconds(sleep_seconds);
    const std::string tk = Py4Js().getTk(content);

    platform::http::Request request;
    request.url = "http://" + platform::settings().google_host + "/translate_a/single";
    request.query = {{"client", "t"}, {"sl", "auto"},     {"tl", "zh-CN"},   {"hl", "zh-CN"}, {"dt", "at"},
                     {"dt", "bd"},    {"dt", "ex"},       {"dt", "ld"},      {"dt", "md"},    {"dt", "qca"},
                     {"dt", "rw"},    {"dt", "rm"},       {"dt", "ss"},      {"dt", "t"},     {"ie", "UTF-8"},
                     {"oe", "UTF-8"}, {"clearbtn", "1"},  {"otf", "1"},      {"pc", "1"},     {"srcrom", "0"},
                     {"ssel", "0"},   {"tsel", "0"},      {"kc", "2"},       {"tk", tk},      {"q", content}};

    // The status says nothing here: the body alone decides.
    const ServiceReply reply("Google");
    const nlohmann::json body = reply.parse(reply.send(request, {}).body);
    const nlohmann::json& segments = reply.first(body, "reply");
    if (!segments.is_array()) reply.fail("the segments are not an array");
    std::string result;
    for (const nlohmann::json& segment : segments) {
        const nlohmann::json& piece = reply.first(segment, "a segment");
        if (!piece.is_null()) result += reply.text(piece, "a segment's translation");
    }
    return result;
}

}  // namespace need::private_
