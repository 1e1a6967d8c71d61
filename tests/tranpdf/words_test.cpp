#include "need/tranpdf/words.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using need::tranpdf::Box;
using need::tranpdf::Spell;
using need::tranpdf::VerLine;

namespace {

// A checker over a small list written to a file, read the way the program reads its list.
Spell small_list(const std::string& contents) {
    testing_support::TempDir dir;
    testing_support::write_file(dir / "words", contents);
    return Spell::load((dir / "words").string());
}

}  // namespace

TEST(CountWord1, Table) {
    struct Case {
        const char* list;  // the word list file
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"the\n", "", 0},
        {"the\n", "12 3.5 a I x   1e5 NaN Infinity \u00bd", 0},
        {"the\ncat\nsaw\n", "The cat saw the cat.", 3},
        {"the\ncat\nsaw\n", "THE Cat", 1},                          // "tHE" unknown, "cat" known
        {"nasa\nNASA\nmcgill\nMcGill\n", "NASA McGill", 0},
        {"nASA\nmcGill\n", "NASA McGill", 2},
        {"one\ntwo\nthree\n", "one\ttwo", 0},                       // a tab does not split
        {"one\ntwo\n", "one  two", 2},
        {"one\ntwo\n", " one two ", 2},
        {"one\ntwo\n", "one\ntwo", 2},                              // a line break splits
        {"one\ntwo\nthree\n", "one\rtwo", 0},
        {"eg\n", "e.g.", 1},
        {"well-known\n", "well-known", 1},
        {"well\nknown\nknowledge\n", "well-known", 0},
        {"wellknown\n", "well- known", 1},
        {"translation\n", "transla-\ntion", 1},
        {"word\n", "word; (word word's", 0},                       // punctuation stays attached
        {"word;\n(word\nword's\n", "word; (word word's", 3},
        {"\u00e9lan\n", "\u00c9lan", 1},                            // first letter lowered beyond ASCII
        {"\u03c3\u03bf\u03c6\u03af\u03b1\n", "\u03a3\u03bf\u03c6\u03af\u03b1", 1},
        {"abc\n", "abcdefg abcdef", 1},                             // longest word 3: 7 characters known, 6 not
        {"abc\n", "\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d", 1},  // lengths count characters, not bytes
        {"the\r\ncat\r\n", "the cat", 2},                           // CRLF list
        {"the\ncat\n", "the,cat", 0},                               // "thecat"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(need::tranpdf::count_word1(c.text, small_list(c.list)), c.expected);
    }
}

TEST(CountWord1, RealParagraphWithTheProcessWordList) {
    // 48 distinct words: what the same steps give over the same list in a reference script.
    const std::string paragraph =
        "Deep neural networks have achieved remarkable success in many\n"
        "domains, including computer vision and natural language process-\n"
        "ing. However, their performance depends on large amounts of la-\n"
        "beled data, which are expensive to collect. In this paper, we pro-\n"
        "pose a simple method that reduces the need for labels by 50% and\n"
        "evaluate it on 3 benchmarks (CIFAR-10, ImageNet and SQuAD).";
    EXPECT_EQ(need::tranpdf::count_word1(paragraph), 48);
    EXPECT_EQ(&need::tranpdf::spell(), &need::tranpdf::spell());  // built once
}

TEST(Spell, LoadingAndCheckingFailForAMissingOrNonUtf8List) {
    testing_support::TempDir dir;
    testing_support::write_file(dir / "latin1", "caf\xe9\n");
    testing_support::write_file(dir / "good", "caf\xc3\xa9\n");
    for (const char* bad : {"missing", "latin1"}) {
        EXPECT_THROW(Spell::load((dir / bad).string()), std::runtime_error) << bad;
        EXPECT_THROW(Spell::check((dir / bad).string()), std::runtime_error) << bad;
    }
    EXPECT_NO_THROW(Spell::check((dir / "good").string()));
}

TEST(Spell, KnownKeepsCaseAndLongTokens) {
    const Spell s({"apple", "Paris"});
    EXPECT_EQ(s.longest_word_length(), 5u);
    EXPECT_EQ(s.known({"apple", "Apple", "paris", "Paris", "abcdefgh", "abcdefghi", "apple"}),
              (std::set<std::string>{"apple", "Paris", "abcdefghi"}));
}

TEST(Spell, WholeLinesOnlyWhateverTheLineEnds) {
    // Prefixes and extensions of a word are other words; a duplicate, a CRLF line, an empty line
    // and a last line without its end change nothing.
    const Spell s = small_list("apple\napp\r\n\napple\nbanana");
    EXPECT_EQ(s.known({"app", "apple", "banana", "ap", "appl", "apples", "bananas", "app\r", ""}),
              (std::set<std::string>{"app", "apple", "banana"}));
    EXPECT_EQ(s.longest_word_length(), 6u);
}

TEST(Spell, EveryWordOfALongListIsFound) {
    // Far more words than the loader handles at a time, with duplicates far apart and CRLF ends:
    // the first, the middle and the last words are all found, and near misses are not.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "w" + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    text += "w17\nw4999\n";
    const Spell s = small_list(text);
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) words.push_back("w" + std::to_string(i));
    EXPECT_EQ(s.known(words).size(), 5000u);
    EXPECT_TRUE(s.known({"w5000", "w", "x17", "w17\r"}).empty());
}

TEST(Spell, LongestWordCountsCharactersNotBytes) {
    // "éééé" has eight bytes but four characters; the six-letter word is the longest.
    EXPECT_EQ(small_list("abcdef\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\nabc\n").longest_word_length(), 6u);
    EXPECT_EQ(small_list("abc\n\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\n").longest_word_length(), 4u);
}

TEST(IsNumber, Table) {
    struct Case {
        std::string s;
        bool expected;
    };
    const Case cases[] = {
        {" 12 ", true},      {"-1.5e-3", true},   {"1_000", true},  {"inf", true},
        {"-Infinity", true}, {"nan", true},       {"NaN", true},    {"314", true},
        {"\uff11\uff12", true},                   // full-width digits
        {"\u00bd", true},    {"\u216b", true},    {"\u4e94", true}, {"\u00b2", true},
        {"", false},         {"1__000", false},   {"_1", false},    {"0x10", false},
        {"1e", false},       {"\u00bd\u00bd", false}, {"12a", false}, {"a", false},
        {"\xff", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.s));
        EXPECT_EQ(need::tranpdf::is_number(c.s), c.expected);
    }
}

TEST(Panduan, RulesAgainstABox) {
    const Box box{100, 100, 300, 200};
    EXPECT_EQ(need::tranpdf::panduan({}, box), 1);
    const VerLine hits[] = {
        {150, 100, 50},   // top on the top edge
        {150, 200, 10},   // top on the bottom edge
        {90, 150, 20},    // 90 + 20 is not left of 100
        {300, 150, 10},   // x on the right edge
        {150, 150, 1000}, // begins inside, runs far below
    };
    for (const VerLine& r : hits) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.top << "," << r.length);
        EXPECT_EQ(need::tranpdf::panduan({r}, box), 0);
    }
    const std::vector<VerLine> misses = {
        {150, 99.9, 50},   // begins above, even though it runs through the box
        {150, 200.1, 10},
        {90, 150, 5},
        {300.1, 150, 10},
    };
    for (const VerLine& r : misses) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.top << "," << r.length);
        EXPECT_EQ(need::tranpdf::panduan({r}, box), 1);
    }
    EXPECT_EQ(need::tranpdf::panduan(misses, box), 1);
    std::vector<VerLine> with_hit = misses;
    with_hit.push_back(hits[0]);
    EXPECT_EQ(need::tranpdf::panduan(with_hit, box), 0);
}
