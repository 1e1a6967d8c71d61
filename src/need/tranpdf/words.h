// Which blocks of a page are worth translating: the count of distinct English words of a text,
// and the test that no vertical rule of the page begins inside a block.
#pragma once

#include "need/tranpdf/types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class MappedFile;
}

namespace need::tranpdf {

// The spell checker: a plain word list (one word a line), letter case respected.
class Spell {
public:
    // Reads the word list; throws std::runtime_error when it cannot be read or is not UTF-8.
    static Spell load(const std::string& path);
    // Throws as load() would for a list that cannot be read or is not UTF-8, without indexing it.
    static void check(const std::string& path);
    // A checker over the given words (for tools and tests).
    explicit Spell(const std::vector<std::string>& words);

    // The tokens that are known: words of the list as written, and tokens longer than the
    // longest word by more than 3 characters.
    std::set<std::string> known(const std::vector<std::string>& tokens) const;
    // Length in characters of the longest word of the list.
    std::size_t longest_word_length() const { return longest_; }

private:
    Spell() = default;
    // The list's file, mapped, once it is known to be readable UTF-8.
    static std::shared_ptr<const platform::MappedFile> open_checked(const std::string& path);
    // Takes the list's text, which `owner` keeps alive, and indexes its lines (LF or CRLF ends;
    // empty lines skipped).
    void index(std::string_view text, std::shared_ptr<const void> owner);
    // The word (line) that starts at offset of the text.
    std::string_view word_at(std::size_t offset) const;
    bool contains(std::string_view word) const;

    // The list's bytes, kept once (the file mapped as it is), and an open-addressing table over
    // its lines: each slot holds 1 + the offset of a word, 0 when free. No allocation per word,
    // which is what made loading slow. Shared so that a copy stays valid.
    std::shared_ptr<const void> owner_;
    std::string_view text_;
    std::vector<std::uint32_t> slots_;
    std::size_t longest_ = 0;
};

// The process's spell checker over the word list of the settings, loaded at the first call;
// throws (and tries again at the next call) when the list cannot be loaded.
const Spell& spell();
// Starts loading it in the background; spell() then waits for that load instead of starting
// its own.
void load_word_list_early();
// Throws as spell() would when the word list cannot be loaded, without waiting for a load that
// is under way: reading and checking the file is quick, indexing it is not.
void check_word_list();

// The number of distinct known words of a text; numbers and one-character tokens do not count.
int count_word1(std::string_view text, const Spell& checker);
// The same with the process's spell checker.
int count_word1(std::string_view text);

// Whether a text reads as a real number (as Python's float() reads it), or is one character
// that has a numeric value.
bool is_number(std::string_view s);

// 1 when no vertical rule begins inside the box (bounds inclusive), else 0.
int panduan(const std::vector<VerLine>& ver_lines, const Box& vec);

}  // namespace need::tranpdf
