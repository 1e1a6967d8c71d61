// The corpus cache file: the key id of the active corpus in a fixed byte layout
// (80 03 58, length as 32-bit little-endian, the key id in UTF-8, 71 00 2E).
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace need::ruanjian {

// The file is missing, unreadable, too short, differs from the layout or holds no UTF-8.
struct CorpusFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the key id stored in the file; bytes after the end marker are not read.
std::string load_variavle(const std::filesystem::path& filename);

// Replaces the file with one holding the key id (the old file stays whole if writing fails).
void write_corpus_file(const std::filesystem::path& filename, std::string_view key_id);

}  // namespace need::ruanjian
