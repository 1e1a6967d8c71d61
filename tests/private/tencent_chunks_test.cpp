#include "need/private/full_stop_chunks.h"

#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using need::private_::split_at_full_stops;

namespace {

// A text of `n` characters of `filler` with "." at the given positions.
std::string text_of(std::size_t n, std::vector<std::size_t> stops = {}, const std::string& filler = "a") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        bool stop = false;
        for (std::size_t s : stops) stop = stop || s == i;
        out += stop ? "." : filler;
    }
    return out;
}

struct Case {
    const char* name;
    std::string text;
    std::vector<std::size_t> lengths;  // characters per chunk
    std::vector<bool> starts_with_stop;
};

void check(const std::vector<Case>& cases, std::size_t window, std::size_t fallback, bool stop_ends_chunk) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto chunks = split_at_full_stops(c.text, window, fallback, stop_ends_chunk);
        ASSERT_EQ(chunks.size(), c.lengths.size());
        std::string joined;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(text::length(chunks[i]), c.lengths[i]) << "chunk " << i;
            if (!c.starts_with_stop.empty()) {
                EXPECT_EQ(!chunks[i].empty() && chunks[i].front() == '.', c.starts_with_stop[i]) << "chunk " << i;
            }
            joined += chunks[i];
        }
        EXPECT_EQ(joined, c.text);  // nothing lost, nothing doubled
    }
}

}  // namespace

TEST(TencentChunks, CloudClientCutsBeforeTheLastStopOf1900) {
    check({
              {"empty text is one empty chunk", "", {0}, {false}},
              {"exactly 1900 is one chunk", text_of(1900, {10}), {1900}, {false}},
              {"1901 without a stop falls back to 1899", text_of(1901), {1899, 2}, {false, false}},
              {"stop at 1200 opens the second chunk", text_of(2000, {100, 1200}), {1200, 800}, {false, true}},
              {"stop at 1899 still counts", text_of(1901, {1899}), {1899, 2}, {false, true}},
              {"stop at 1900 is outside the window", text_of(1901, {1900}), {1899, 2}, {false, false}},
              {"a window whose only stop is at 0 falls back",
               text_of(3950, {1000}),
               {1000, 1899, 1051},
               {false, true, false}},
              {"stop at position 0 of the text only", text_of(1901, {0}), {1899, 2}, {true, false}},
          },
          1900, 1899, false);
}

TEST(TencentChunks, AiPlatformEndsEachPieceWithItsStop) {
    check({
              {"empty text", "", {0}, {}},
              {"exactly 1000", text_of(1000), {1000}, {}},
              {"1001 without a stop: a whole window", text_of(1001), {1000, 1}, {}},
              {"stop at 499 ends the first piece", text_of(1500, {499}), {500, 1000}, {}},
              {"stop at 999 ends a full piece", text_of(1001, {999}), {1000, 1}, {}},
              {"only stop at 0: a whole window", text_of(1001, {0}), {1000, 1}, {}},
          },
          1000, 1000, true);
    const auto pieces = split_at_full_stops(text_of(1500, {499}), 1000, 1000, true);
    EXPECT_EQ(pieces[0].back(), '.');
}

TEST(TencentChunks, WebClientCutsAt1999) {
    check({
              {"empty text", "", {0}, {false}},
              {"exactly 1999", text_of(1999), {1999}, {false}},
              {"stop at 1500 of 2000", text_of(2000, {1500}), {1500, 500}, {false, true}},
              {"no stop: a whole window of 1999", text_of(2000), {1999, 1}, {false, false}},
              {"only stop at 0: a whole window with it", text_of(4000, {1500}), {1500, 1999, 501}, {false, true, false}},
          },
          1999, 1999, false);
}

TEST(TencentChunks, LengthsCountCharactersNotBytes) {
    // 1901 Chinese characters are 5703 bytes; the cut falls on a character boundary.
    const auto chunks = split_at_full_stops(text_of(1901, {}, "字"), 1900, 1899, false);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(text::length(chunks[0]), 1899u);
    EXPECT_EQ(chunks[1], "字字");
    // Full-width and other stops are no cut points; only U+002E is.
    const auto fullwidth = split_at_full_stops(text_of(1001, {500}, "。"), 1000, 1000, true);
    EXPECT_EQ(text::length(fullwidth[0]), 501u);
    const auto only_ideographic = split_at_full_stops(text_of(1001, {}, "。"), 1000, 1000, true);
    EXPECT_EQ(text::length(only_ideographic[0]), 1000u);
}

TEST(TencentChunks, InvalidUtf8IsAnError) {
    EXPECT_THROW(split_at_full_stops("abc\xff", 1900, 1899, false), text::DecodeError);
}
